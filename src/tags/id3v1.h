// Building and parsing the 128-byte ID3v1.1 record. Texts outside the record
// are UTF-8; inside it they are ISO-8859-1.
#pragma once

#include <cstdint>
#include <string_view>

#include "tags/tag_fields.h"
#include "tags/tag_texts.h"

namespace tarnwick {

// Fills `record` from the texts, which are converted to ISO-8859-1 first
// (characters without a Latin-1 form become '?'), then cut: title, artist and
// album to 30 bytes, year to 4, comment to 28 with a track number and 30
// without. With a track number, byte 125 is 0 and byte 126 holds the track.
void BuildId3v1(Id3v1Record& record, std::string_view title, std::string_view artist,
                std::string_view album, std::string_view year, std::string_view comment,
                std::uint8_t genre, bool hasTrack, std::uint8_t track);

// Fills `fields` from `record`: every byte zero (so nameAsFileName is 0), the
// genre byte, the texts converted to UTF-8 and cut to their areas between
// characters, and the track number when byte 125 is 0 and byte 126 is not.
void Id3v1ToTagFields(const Id3v1Record& record, TagFields& fields);

// The seven texts of `record`, as Id3v1ToTagFields and then the texts of a
// TagFields record give them, but without the 31-byte limit of the TagFields
// areas: a 30-character accented title converts to UTF-8 whole.
TagTexts TagTextsFromId3v1(const Id3v1Record& record);

}  // namespace tarnwick
