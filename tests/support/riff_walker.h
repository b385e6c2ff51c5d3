// Reading a WAVE file's structure independently of the program's reader:
// every chunk's place and size, and the fields of its "fmt " record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::test {

struct RiffChunk {
  std::string id;
  std::uint64_t body = 0;  // offset of the body in the file
  std::uint64_t size = 0;  // of the body, without the pad byte
};

struct RiffWalk {
  std::string error;  // empty when the file's sizes add up
  bool rf64 = false;
  std::vector<RiffChunk> chunks;

  std::string Ids() const;  // "fmt fact data", identifiers joined by spaces
  const RiffChunk* Find(const std::string& id) const;
};

// Walks a RIFF or RF64 WAVE file. The RIFF size (or the ds64 one) must count
// every byte after it, every chunk of odd size must be followed by its pad
// byte, and the last chunk must end at the end of the file; otherwise
// `error` says where it did not.
RiffWalk WalkRiff(const std::string& file);

// The fields of a "fmt " chunk body; the extension's only where present.
struct FmtRecord {
  unsigned tag = 0, channels = 0, blockAlign = 0, bits = 0;
  std::uint32_t rate = 0, bytesPerSecond = 0;
  bool hasExtraSize = false;
  unsigned extraSize = 0;
  unsigned validBits = 0;          // extensible only
  std::uint32_t channelMask = 0;   // extensible only
  std::string subFormat;           // the 16 GUID bytes, extensible only
};
FmtRecord ParseFmt(const std::string& body);

// The sub-format GUID that names a format tag.
std::string SubFormatGuid(unsigned tag);

std::uint32_t ReadLe32(const std::string& bytes, std::uint64_t at);

}  // namespace tarnwick::test
