// The stored tag record (ID3Tag, OGGID3Tag) as one line of text, its nine
// fields in record order:
//
//   nameAsFileName:1, title:"", artist:"Me", album:"", year:"2024",
//   genre:255, comment:"", hasTrack:1, track:7
//
// Numbers are decimal 32-bit integers. A text field is its byte area without
// the zero bytes at its end, quoted (platform/quoted_text.h), so whatever
// bytes the area holds, and however many, read back the same: the form is
// lossless for every 152-byte record.
#pragma once

#include <string>
#include <string_view>

#include "tags/tag_fields.h"

namespace tarnwick {

std::string TagRecordText(const TagFields& tag);

// Reads the form above. Fields may come in any order, each at most once; a
// field that is not given keeps its value in `tag`. On failure `tag` is
// unchanged and `error` says why.
bool ParseTagRecordText(std::string_view text, TagFields& tag, std::string* error);

}  // namespace tarnwick
