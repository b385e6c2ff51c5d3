// The seven tag texts carried as Vorbis comments, in key order. UTF-8.
#pragma once

#include <string>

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

}  // namespace tarnwick
