#include "platform/text.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

struct Utf8Case {
  const char* name;
  std::string text;
  bool valid;
};

TEST(TextTest, Utf8Validity) {
  const Utf8Case cases[] = {
      {"ascii", "Title", true},
      {"two-byte", "Caf\xC3\xA9", true},
      {"three-byte", "\xE2\x82\xAC", true},
      {"four-byte", "\xF0\x9F\x8E\xB5", true},
      {"lone continuation", "\x80", false},
      {"cut short", "\xE2\x82", false},
      {"overlong", "\xC0\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.name;
}

TEST(TextTest, PrefixNeverCutsASequence) {
  const std::string text = "ab\xE2\x82\xAC" "c";  // a, b, euro sign, c
  EXPECT_EQ(Utf8Prefix(text, 2), "ab");
  EXPECT_EQ(Utf8Prefix(text, 3), "ab");
  EXPECT_EQ(Utf8Prefix(text, 4), "ab");
  EXPECT_EQ(Utf8Prefix(text, 5), "ab\xE2\x82\xAC");
  EXPECT_EQ(Utf8Prefix(text, 99), text);
}

TEST(TextTest, Latin1RoundTripAndReplacement) {
  EXPECT_EQ(Utf8ToLatin1("Caf\xC3\xA9"), "Caf\xE9");
  EXPECT_EQ(Latin1ToUtf8("Caf\xE9"), "Caf\xC3\xA9");
  EXPECT_EQ(Utf8ToLatin1("\xE2\x82\xAC" "1"), "?1");        // no Latin-1 form
  EXPECT_EQ(Utf8ToLatin1("\xF0\x9F\x8E\xB5"), "?");          // one character, one '?'
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToLatin1(Latin1ToUtf8(all)), all);
}

}  // namespace
}  // namespace tarnwick
