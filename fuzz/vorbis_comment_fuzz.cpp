// Fuzzes the tag reading of Ogg Vorbis sources past the reader: comments
// (one per input line) to a tag set, its picture block, and the comments of
// a target made from it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tags/vorbis_comment_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> comments;
  std::size_t start = 0;
  while (start <= input.size()) {
    const std::size_t end = input.find('\n', start);
    comments.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const tarnwick::TagSet tags = tarnwick::TagSetFromComments(comments);
  tarnwick::SevenTexts(tags);
  const auto further = tarnwick::FurtherComments(tags);
  // The picture written for a target reads back as the same picture.
  if (tags.Picture()) {
    const auto& last = further.back();
    const auto block = tarnwick::DecodeBase64(last.second);
    if (!block) __builtin_trap();
    const auto again = tarnwick::ParsePictureBlock(*block);
    if (!again || again->data != tags.Picture()->data) __builtin_trap();
  }
  return 0;
}
