// What independent programs make of a WAVE file the program wrote: sox's
// and ffprobe's reading of it, and flac's when it encodes it.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick::test {

struct WaveToolReport {
  // Every warning or error the tools gave (a missing tool is one), one a
  // line; empty when they read the file without a remark.
  std::string remarks;
  std::uint64_t soxSamples = 0;  // samples per channel sox counts
  std::string soxRaw;            // the audio as sox decodes it, in the file's encoding
  // ffprobe's first stream: "codec,channels,layout,duration_ts".
  std::string ffprobe;
};

// Reads `path` with sox and ffprobe and, when `encodeFlac` is set (integer
// samples of up to 24 bits), encodes it with flac into a file beside it
// that is removed again.
WaveToolReport ReadWithTools(const std::string& path, bool encodeFlac);

}  // namespace tarnwick::test
