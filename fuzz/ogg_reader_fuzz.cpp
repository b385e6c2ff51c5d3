// Fuzzes the Ogg Vorbis reader the way a probe and a conversion use it.
#include <cstddef>
#include <cstdint>

#include "formats/ogg_reader.h"
#include "fuzz_file.h"
#include "tags/tag_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = tarnwick::fuzz::WriteScratchFile(data, size, ".ogg");
  tarnwick::COggReader reader;
  if (!reader.Open(path)) return 0;
  tarnwick::TagTexts tags;
  reader.GetTags(tags);
  std::int16_t left[1152], right[1152];
  // Bounded work per input: a few seconds of audio at most.
  for (int block = 0; block < 4000; ++block) {
    std::uint32_t n = 0;
    if (reader.ReadBlock(left, right, n) != tarnwick::ReadStatus::kData) break;
  }
  reader.Close();
  return 0;
}
