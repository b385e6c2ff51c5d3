/*
 * Takes a WAVE file held in a string apart and checks that its sizes agree. WalkRiff goes from
 * chunk to chunk and stops at the first one that does not fit, keeping those already found; the
 * overall size is compared only after a complete walk. ParseFmt works on a chunk's body alone,
 * which the caller cuts out using the offsets in RiffChunk.
 */
#include "support/riff_walker.h"

#include "support/riff_maker.h"

namespace tarnwick::test {
namespace {

unsigned ReadLe16(const std::string& bytes, std::uint64_t at) {
  // Going through uint8_t keeps bytes from 0x80 up from being sign-extended. The caller must make
  // sure that both bytes exist.
  return static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at])) |
         static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at + 1])) << 8;
}

std::uint64_t ReadLe64(const std::string& bytes, std::uint64_t at) {
  return ReadLe32(bytes, at) | std::uint64_t{ReadLe32(bytes, at + 4)} << 32;
}

}  // namespace

std::uint32_t ReadLe32(const std::string& bytes, std::uint64_t at) {
  return ReadLe16(bytes, at) | std::uint32_t{ReadLe16(bytes, at + 2)} << 16;
}

std::string RiffWalk::Ids() const {
  std::string ids;
  for (const RiffChunk& c : chunks) ids += (ids.empty() ? "" : " ") + c.id;
  return ids;
}

// Returns the first match; the pointer refers into `chunks` and lasts only while that vector is
// unchanged.
const RiffChunk* RiffWalk::Find(const std::string& id) const {
  for (const RiffChunk& c : chunks) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

RiffWalk WalkRiff(const std::string& file) {
  RiffWalk walk;
  if (file.size() < 12 || (file.compare(0, 4, "RIFF") != 0 && file.compare(0, 4, "RF64") != 0) ||
      file.compare(8, 4, "WAVE") != 0) {
    walk.error = "no RIFF WAVE header";
    return walk;
  }
  walk.rf64 = file.compare(0, 4, "RF64") == 0;
  std::uint64_t riffSize = ReadLe32(file, 4);
  std::uint64_t wideDataSize = 0;
  std::uint64_t at = 12;
  while (at < file.size()) {
    if (file.size() - at < 8) {
      walk.error = "a chunk header cut at " + std::to_string(at);
      return walk;
    }
    RiffChunk chunk{file.substr(at, 4), at + 8, ReadLe32(file, at + 4)};
    if (walk.rf64 && chunk.id == "ds64" && chunk.size >= 24) {
      riffSize = ReadLe64(file, chunk.body);
      wideDataSize = ReadLe64(file, chunk.body + 8);
    }
    // In RF64 a 32-bit size of all ones means that the real one is in ds64, which therefore has to
    // come before the data chunk.
    if (walk.rf64 && chunk.id == "data" && chunk.size == 0xFFFFFFFFu) chunk.size = wideDataSize;
    // A body of 5 bytes at offset 20 ends at 26, pad byte included.
    const std::uint64_t end = chunk.body + chunk.size + (chunk.size & 1);
    if (end > file.size()) {
      walk.error = "chunk " + chunk.id + " runs " + std::to_string(end - file.size()) +
                   " bytes past the end of the file";
      return walk;
    }
    walk.chunks.push_back(chunk);
    at = end;
  }
  // The size excludes the identifier and itself, so a file of 1000 bytes must say 992.
  if (riffSize != file.size() - 8) {
    walk.error = "RIFF size " + std::to_string(riffSize) + " for a file of " +
                 std::to_string(file.size()) + " bytes";
  }
  return walk;
}

FmtRecord ParseFmt(const std::string& body) {
  FmtRecord r;
  if (body.size() < 16) return r;
  r.tag = ReadLe16(body, 0);
  r.channels = ReadLe16(body, 2);
  r.rate = ReadLe32(body, 4);
  r.bytesPerSecond = ReadLe32(body, 8);
  r.blockAlign = ReadLe16(body, 12);
  r.bits = ReadLe16(body, 14);
  if (body.size() >= 18) {
    r.hasExtraSize = true;
    r.extraSize = ReadLe16(body, 16);
  }
  // The extensible form takes 40 bytes: 18 up to the extra size, then 22 of extension.
  if (body.size() >= 40 && r.tag == 0xFFFE) {
    r.validBits = ReadLe16(body, 18);
    r.channelMask = ReadLe32(body, 20);
    r.subFormat = body.substr(24, 16);
  }
  return r;
}

std::string SubFormatGuid(unsigned tag) {
  // The explicit length is needed because the text contains zero bytes and would otherwise end at
  // the first.
  return Le16(tag) + std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
}

}  // namespace tarnwick::test
