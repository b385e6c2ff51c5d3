/*
 * Reads the number at the start of a text and builds a TagSet from seven texts, using that number
 * to decide whether the track goes in.
 */
#include "tags/tag_texts.h"

#include <limits>

#include "tags/tag_set.h"

namespace tarnwick {

std::int64_t LeadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Testing against the limit before multiplying keeps the product from overflowing; once value
    // is kMax, further digits leave it there.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return negative ? -value : value;
}

bool TrackCommentWanted(std::string_view trackText) { return LeadingInteger(trackText) > 0; }

TagSet TagSetFromTexts(const TagTexts& texts) {
  TagSet tags;
  const std::string* values[7] = {&texts.title, &texts.artist,  &texts.album, &texts.date,
                                  &texts.genre, &texts.comment, &texts.track};
  for (int i = 0; i < 7; ++i) {
    // Index 6 is the track; empty texts need no test here, since Add refuses them.
    if (i == 6 && !TrackCommentWanted(*values[i])) continue;
    tags.Add(kCommentKeys[i], *values[i]);
  }
  return tags;
}

}  // namespace tarnwick
