// Fuzzes the tag reading of WAV sources: the chunk walk, LIST/INFO texts and
// an "id3 " chunk's ID3v2 tag.
#include <cstddef>
#include <cstdint>

#include "formats/riff_info_reader.h"
#include "fuzz_file.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = tarnwick::fuzz::WriteScratchFile(data, size, ".wav");
  const auto tags = tarnwick::ReadWavTag(path);
  if (!tags) return 0;
  for (const auto& field : tags->Fields()) {
    for (const auto& value : field.values) {
      if (!tarnwick::IsValidUtf8(value)) __builtin_trap();
    }
  }
  return 0;
}
