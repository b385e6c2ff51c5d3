#include "tags/tag_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tarnwick {
namespace {

std::string Area(const TagFields::Bytes& b, std::size_t offset, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(&b[offset]), size);
}

std::uint32_t Le32(const TagFields::Bytes& b, std::size_t offset) {
  return b[offset] | (b[offset + 1] << 8) | (b[offset + 2] << 16) |
         (static_cast<std::uint32_t>(b[offset + 3]) << 24);
}

TEST(TagFieldsTest, ByteImageHasTheStoredLayout) {
  TagFields t;
  t.nameAsFileName = 0x01020304;
  std::strcpy(t.title, "Title");
  std::strcpy(t.artist, "Artist");
  std::strcpy(t.album, "Album");
  std::strcpy(t.year, "1999");
  t.genre = -2;  // 0xFFFFFFFE: the image is little-endian two's complement
  std::strcpy(t.comment, "Comment");
  t.hasTrack = 1;
  t.track = 0x1234;

  const TagFields::Bytes b = t.ToBytes();
  EXPECT_EQ(b[0], 0x04);
  EXPECT_EQ(b[3], 0x01);
  EXPECT_EQ(Le32(b, 0), 0x01020304u);
  EXPECT_EQ(Area(b, 4, 32), std::string("Title") + std::string(27, '\0'));
  EXPECT_EQ(Area(b, 36, 32), std::string("Artist") + std::string(26, '\0'));
  EXPECT_EQ(Area(b, 68, 32), std::string("Album") + std::string(27, '\0'));
  EXPECT_EQ(Area(b, 100, 8), std::string("1999") + std::string(4, '\0'));
  EXPECT_EQ(Le32(b, 108), 0xFFFFFFFEu);
  EXPECT_EQ(Area(b, 112, 32), std::string("Comment") + std::string(25, '\0'));
  EXPECT_EQ(Le32(b, 144), 1u);
  EXPECT_EQ(Le32(b, 148), 0x1234u);

  EXPECT_EQ(TagFields::FromBytes(b), t);
}

TEST(TagFieldsTest, EveryByteSurvivesARoundTrip) {
  // Bytes after a text's terminator carry no meaning but must not be lost or
  // invented: the image read and written again is the same image.
  TagFields::Bytes b(TagFields::kSize);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 37 + 11);
  EXPECT_EQ(TagFields::FromBytes(b).ToBytes(), b);
}

TEST(TagFieldsTest, DefaultTakesTheTitleFromTheFileNameAndHasNoGenre) {
  TagFields::Bytes expected(TagFields::kSize);
  expected[0] = 1;
  expected[108] = 255;
  EXPECT_EQ(TagFields::Default().ToBytes(), expected);
}

// "日本語の歌" and friends: three bytes a character.
std::string Japanese(std::size_t characters) {
  static const char* const kKana[] = {"\xE3\x81\x82", "\xE3\x81\x84", "\xE3\x81\x86",
                                      "\xE3\x81\x88", "\xE3\x81\x8A"};
  std::string text;
  for (std::size_t i = 0; i < characters; ++i) text += kKana[i % 5];
  return text;
}

void Put(char* area, const std::string& text) { std::memcpy(area, text.data(), text.size()); }

TEST(TagFieldsTest, ThirtyCharactersOfAnyScriptAreKept) {
  TagFields t = TagFields::Default();
  Put(t.title, Japanese(30));                             // 90 bytes
  Put(t.artist, "Artist");
  Put(t.album, std::string(28, 'a') + "\xC3\xA9\xC3\xA9");  // 32 bytes: the record holds it
  Put(t.comment, "\xF0\x9F\x8E\xB5" + Japanese(29));      // 91 bytes
  const TagFields::Bytes b = t.ToBytes();
  ASSERT_EQ(b.size(), TagFields::kLongSize);
  // The record holds each text's beginning, cut between characters.
  EXPECT_EQ(Area(b, 4, 32), Japanese(10) + std::string(2, '\0'));
  EXPECT_EQ(Area(b, 36, 32), std::string("Artist") + std::string(26, '\0'));
  EXPECT_EQ(Area(b, 68, 32), std::string(28, 'a') + "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(Area(b, 112, 32), "\xF0\x9F\x8E\xB5" + Japanese(9) + std::string(1, '\0'));
  // The whole texts follow it.
  const std::size_t area = TagFields::kTextArea;
  EXPECT_EQ(Area(b, 152, area), Japanese(30) + std::string(area - 90, '\0'));
  EXPECT_EQ(Area(b, 152 + area, area), std::string("Artist") + std::string(area - 6, '\0'));
  EXPECT_EQ(Area(b, 152 + 3 * area, area).substr(0, 91), "\xF0\x9F\x8E\xB5" + Japanese(29));
  EXPECT_EQ(TagFields::FromBytes(b), t);
  EXPECT_EQ(TagFields::FromBytes(b, TagFields::Default()), t);
}

TEST(TagFieldsTest, ShortTextsKeepTheRecordAlone) {
  TagFields t;
  Put(t.title, std::string(32, 'x'));  // full, without a NUL
  EXPECT_EQ(t.ToBytes().size(), TagFields::kSize);
  EXPECT_EQ(TagFields::FromBytes(t.ToBytes()), t);
}

TEST(TagFieldsTest, ARecordWrittenOverALongImageReplacesItsTexts) {
  TagFields current;
  Put(current.title, Japanese(30));
  Put(current.comment, Japanese(20));

  // A record alone (as a program that knows only the record writes it).
  TagFields other;
  Put(other.title, Japanese(10));  // the same beginning as current's title
  Put(other.comment, "Short");
  const TagFields::Bytes record = other.ToBytes();
  ASSERT_EQ(record.size(), TagFields::kSize);
  EXPECT_EQ(TagFields::FromBytes(record, current), other);

  // Leading bytes alone replace only what they cover: current's long texts
  // stay where the record still begins with them.
  const TagFields::Bytes flagOnly = {1, 0, 0, 0};
  TagFields expected = current;
  expected.nameAsFileName = 1;
  EXPECT_EQ(TagFields::FromBytes(flagOnly, current), expected);

  // A long part that does not continue its record's text is passed over.
  TagFields::Bytes mixed = current.ToBytes();
  std::memcpy(&mixed[4], "Other", 6);
  const TagFields read = TagFields::FromBytes(mixed);
  EXPECT_STREQ(read.title, "Other");
  EXPECT_EQ(std::string(read.comment), Japanese(20));
}

}  // namespace
}  // namespace tarnwick
