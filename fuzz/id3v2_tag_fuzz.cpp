// Fuzzes the ID3v2 tag reading of MP3 sources: the frame walk with its caps
// and the tag library's parse of what it keeps.
#include <cstddef>
#include <cstdint>

#include "formats/id3v2_tag_reader.h"
#include "fuzz_file.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = tarnwick::fuzz::WriteScratchFile(data, size, ".mp3");
  const auto tags = tarnwick::ReadId3v2Tag(path);
  if (!tags) return 0;
  // Every text is valid UTF-8 and a kept picture is within the cap.
  for (const auto& field : tags->Fields()) {
    for (const auto& value : field.values) {
      if (!tarnwick::IsValidUtf8(value)) __builtin_trap();
    }
  }
  if (tags->Picture() && tags->Picture()->data.size() > tarnwick::kPictureCap) __builtin_trap();
  return 0;
}
