// The stored tag record and the ID3v1 record, with fixed byte layouts.
// Texts inside both are zero-padded byte areas. TagFields texts are UTF-8;
// Id3v1Record texts are ISO-8859-1, as the MP3 file holds them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarnwick {

// The 152-byte tag kept in the options store as one binary value.
// Integers are 32-bit little-endian in the stored image.
struct TagFields {
  std::int32_t nameAsFileName = 0;  // non-zero: the title comes from the source's file name
  char title[32] = {};
  char artist[32] = {};
  char album[32] = {};
  char year[8] = {};
  std::int32_t genre = 0;  // 0..147 index kGenreNames; anything else: no genre
  char comment[32] = {};
  std::int32_t hasTrack = 0;
  std::int32_t track = 0;  // 0..255

  static constexpr std::size_t kSize = 152;
  using Bytes = std::array<std::uint8_t, kSize>;

  // The stored image, integers little-endian whatever the host's order.
  Bytes ToBytes() const;
  static TagFields FromBytes(const Bytes& bytes);
  // The default of both stored tags: title from the file name, no genre.
  static TagFields Default();

  bool operator==(const TagFields& other) const;
  bool operator!=(const TagFields& other) const { return !(*this == other); }
};

static_assert(offsetof(TagFields, nameAsFileName) == 0);
static_assert(offsetof(TagFields, title) == 4);
static_assert(offsetof(TagFields, artist) == 36);
static_assert(offsetof(TagFields, album) == 68);
static_assert(offsetof(TagFields, year) == 100);
static_assert(offsetof(TagFields, genre) == 108);
static_assert(offsetof(TagFields, comment) == 112);
static_assert(offsetof(TagFields, hasTrack) == 144);
static_assert(offsetof(TagFields, track) == 148);
static_assert(sizeof(TagFields) == TagFields::kSize);

// The 128-byte ID3v1.1 record at the end of an MP3 file.
struct Id3v1Record {
  std::array<std::uint8_t, 128> bytes{};

  static constexpr std::size_t kTitle = 3, kArtist = 33, kAlbum = 63, kYear = 93,
                               kComment = 97, kZeroByte = 125, kTrack = 126, kGenre = 127;

  // True when the record starts with "TAG".
  bool IsTag() const { return bytes[0] == 'T' && bytes[1] == 'A' && bytes[2] == 'G'; }
};

static_assert(sizeof(Id3v1Record) == 128);

}  // namespace tarnwick
