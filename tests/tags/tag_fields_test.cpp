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
  TagFields::Bytes b{};
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 37 + 11);
  EXPECT_EQ(TagFields::FromBytes(b).ToBytes(), b);
}

TEST(TagFieldsTest, DefaultTakesTheTitleFromTheFileNameAndHasNoGenre) {
  TagFields::Bytes expected{};
  expected[0] = 1;
  expected[108] = 255;
  EXPECT_EQ(TagFields::Default().ToBytes(), expected);
}

}  // namespace
}  // namespace tarnwick
