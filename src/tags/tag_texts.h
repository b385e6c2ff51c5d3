// The seven tag texts carried as Vorbis comments, in key order. UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

struct TagTexts {
  std::string title, artist, album, date, genre, comment, track;

  bool operator==(const TagTexts& o) const {
    return title == o.title && artist == o.artist && album == o.album && date == o.date &&
           genre == o.genre && comment == o.comment && track == o.track;
  }
};

// The Vorbis comment field names, in the order of TagTexts' members.
inline constexpr const char* kCommentKeys[7] = {"TITLE",   "ARTIST",  "ALBUM",      "DATE",
                                                "GENRE",   "COMMENT", "TRACKNUMBER"};

// The leading decimal integer of `text` as C's atoi reads it (leading white
// space, an optional sign, then digits; 0 when there are none), saturated
// instead of overflowing. "3/12" gives 3.
std::int64_t LeadingInteger(std::string_view text);

// True when a track text is worth a TRACKNUMBER comment: its leading integer
// is above 0.
bool TrackCommentWanted(std::string_view trackText);

class TagSet;
// The fields of seven tag texts: empty texts and a track whose leading
// integer is not above 0 left out, as an Ogg target's comments leave them out.
TagSet TagSetFromTexts(const TagTexts& texts);

}  // namespace tarnwick
