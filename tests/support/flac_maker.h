// FLAC test files made and read with libFLAC itself (never with the
// program's own reader or writer): sources of any depth, channel count,
// tag and picture, and a whole decode of a target with its metadata.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tags/tag_set.h"

namespace tarnwick::test {

// Interleaved integer samples at `bits` (4..32) over the whole range: a
// tone per channel (ToneFrequency) at half scale plus noise of a few steps,
// and full-scale peaks now and then, from a fixed seed.
std::vector<std::int32_t> MakeFlacSamples(int channels, long rate, std::size_t frames, int bits,
                                          std::uint32_t seed = 1);

struct TestFlacSpec {
  int channels = 2;
  long rate = 44100;
  int bits = 16;
  std::vector<std::int32_t> samples;  // interleaved at `bits`; empty: MakeFlacSamples
  std::size_t frames = 4410;          // for MakeFlacSamples
  std::vector<std::string> comments;  // "KEY=value", UTF-8
  std::vector<TagPicture> pictures;
  bool md5 = true;                    // false: the signature stays zero
  unsigned blocksize = 0;             // 0: the level's own
};

// The bytes of a FLAC file of `spec`, made by libFLAC's encoder.
std::string MakeTestFlac(const TestFlacSpec& spec);
bool WriteTestFlac(const std::string& path, const TestFlacSpec& spec);

// A FLAC file decoded to its end by libFLAC, with its metadata.
struct DecodedFlac {
  int channels = 0, bits = 0;
  long rate = 0;
  std::uint64_t statedSamples = 0;    // STREAMINFO
  unsigned minBlocksize = 0, maxBlocksize = 0;
  bool md5Set = false;
  bool clean = false;                 // no decoder error, MD5 matches, length as stated
  std::vector<std::int32_t> samples;  // interleaved, as decoded
  std::vector<int> blockTypes;        // every metadata block's type, in file order
  std::vector<std::string> comments;  // "KEY=value"
  std::vector<TagPicture> pictures;
  std::vector<std::uint64_t> seekPoints;  // sample numbers, placeholders left out
  std::uint32_t paddingBytes = 0;

  std::size_t Frames() const { return channels > 0 ? samples.size() / channels : 0; }
};
// False when the file cannot be opened or is not FLAC.
bool DecodeFlacFile(const std::string& path, DecodedFlac& out);

// The byte offset of the first audio frame of FLAC `bytes` (after the last
// metadata block); 0 when the metadata does not parse.
std::size_t FlacAudioOffset(const std::string& bytes);

}  // namespace tarnwick::test
