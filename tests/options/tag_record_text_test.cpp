/*
 * Checks the one-line text form of a tag record in both directions. Records are written as text
 * and parsed back to the same bytes, and hand-written texts show which forms the parser accepts. A
 * parse updates an existing record, so fields left out keep their values.
 */
#include "options/tag_record_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace tarnwick {
namespace {

TEST(TagRecordTextTest, DefaultRecordReadsAsItsFields) {
  EXPECT_EQ(TagRecordText(TagFields::Default()),
            "nameAsFileName:1, title:\"\", artist:\"\", album:\"\", year:\"\", genre:255, "
            "comment:\"\", hasTrack:0, track:0");
}

// Any 152 bytes, garbage after a text's NUL and texts without a NUL
// included, come back byte for byte.
TEST(TagRecordTextTest, EveryRecordImageReadsBackByteForByte) {
  // The fixed seed repeats the same images on each run, so a failure can be reproduced.
  std::mt19937 random(152);
  std::uniform_int_distribution<int> byte(0, 255), kind(0, 3);
  for (int round = 0; round < 500; ++round) {
    TagFields::Bytes image(TagFields::kSize);
    for (auto& b : image) {
      // Mostly zeros and text, sometimes anything.
      const int k = kind(random);
      // Of the four kinds, 0 gives a zero byte, 1 a small letter (200 % 26 is 18, so 's'), and 2
      // and 3 any byte.
      b = static_cast<std::uint8_t>(k == 0 ? 0 : k == 1 ? 'a' + byte(random) % 26 : byte(random));
    }
    const TagFields tag = TagFields::FromBytes(image);
    const std::string text = TagRecordText(tag);
    // The length 3 is needed, or the string would end before its NUL.
    EXPECT_EQ(text.find_first_of(std::string("\n\r\0", 3)), std::string::npos);
    TagFields back = TagFields::Default();
    std::string error;
    ASSERT_TRUE(ParseTagRecordText(text, back, &error)) << error << "\n" << text;
    ASSERT_EQ(back.ToBytes(), image) << text;
  }
}

TEST(TagRecordTextTest, FieldsInAnyOrderAndMissingOnesKeepTheirValue) {
  TagFields tag = TagFields::Default();
  std::string error;
  ASSERT_TRUE(ParseTagRecordText("  track : 9 ,title:\"Song\",hasTrack:1,genre:-1  ", tag, &error))
      << error;
  TagFields expected = TagFields::Default();
  expected.track = 9;
  expected.hasTrack = 1;
  expected.genre = -1;
  std::strcpy(expected.title, "Song");
  EXPECT_EQ(tag, expected);
  // An empty text is valid and changes nothing.
  ASSERT_TRUE(ParseTagRecordText("", tag, &error));
  EXPECT_EQ(tag, expected);
}

TEST(TagRecordTextTest, BadFormsAreRefusedAndChangeNothing) {
  // Neighbouring literals join, so the album case is one text of 70 + 53 bytes.
  const char* cases[] = {
      "title:Song",    // not quoted
      "title:\"Song",  // no closing quote
      "album:\""
      "1234567890123456789012345678901234567890123456789012345678901234567890"
      "12345678901234567890123456789012345678901234567890123\"",  // 123 bytes
      "year:\"123456789\"",                   // 9 bytes
      "genre:x",
      "genre:2147483648",
      "track:1 2",
      "track:1,,genre:2",
      "track:1,",
      "track 1",
      "colour:\"red\"",
      "title:\"a\", title:\"b\"",
      ",",
  };
  for (const char* text : cases) {
    TagFields tag = TagFields::Default();
    std::string error;
    EXPECT_FALSE(ParseTagRecordText(text, tag, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    // "track:1," begins well, yet its track must not stay behind after the refusal.
    EXPECT_EQ(tag, TagFields::Default()) << text;
  }
}

}  // namespace
}  // namespace tarnwick
