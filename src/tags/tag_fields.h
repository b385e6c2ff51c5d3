// The stored tag and the ID3v1 record, with fixed byte layouts. Texts
// inside both are zero-padded byte areas. TagFields texts are UTF-8;
// Id3v1Record texts are ISO-8859-1, as the MP3 file holds them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwick {

// The tag kept in the options store as one binary value. Its four texts
// hold 30 characters whatever their UTF-8 length; the year holds 4 digits.
struct TagFields {
  static constexpr std::size_t kTextChars = 30;
  static constexpr std::size_t kTextArea = 4 * kTextChars + 1;  // 30 characters of UTF-8 and NUL

  std::int32_t nameAsFileName = 0;  // non-zero: the title comes from the source's file name
  char title[kTextArea] = {};
  char artist[kTextArea] = {};
  char album[kTextArea] = {};
  char year[8] = {};
  std::int32_t genre = 0;  // 0..147 index kGenreNames; anything else: no genre
  char comment[kTextArea] = {};
  std::int32_t hasTrack = 0;
  std::int32_t track = 0;  // 0..255

  // The stored image. First the 152-byte record: nameAsFileName at 0, title
  // at 4, artist at 36, album at 68 (32 bytes each), year at 100 (8), genre
  // at 108, comment at 112 (32), hasTrack at 144, track at 148; integers
  // 32-bit little-endian whatever the host's order; a text of more than 32
  // bytes is cut there between characters to 31 bytes and a NUL. When a
  // text is cut the record is followed by the four whole texts in areas of kTextArea bytes
  // (title, artist, album, comment), kLongSize bytes in all; a reader that
  // knows only the record still finds each text's beginning there.
  static constexpr std::size_t kSize = 152;
  static constexpr std::size_t kLongSize = kSize + 4 * kTextArea;
  using Bytes = std::vector<std::uint8_t>;

  Bytes ToBytes() const;
  // Reads a stored image of any length: its bytes replace the leading bytes
  // of `current`'s long image. An image of the record alone holds the whole
  // texts. A long text is taken only where it begins with its record's
  // text, so a record written alone over a long image is never mixed with
  // the texts it replaced.
  static TagFields FromBytes(const Bytes& bytes, const TagFields& current);
  // The same over an empty tag.
  static TagFields FromBytes(const Bytes& bytes);
  // The default of both stored tags: title from the file name, no genre.
  static TagFields Default();

  bool operator==(const TagFields& other) const;
  bool operator!=(const TagFields& other) const { return !(*this == other); }
};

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
