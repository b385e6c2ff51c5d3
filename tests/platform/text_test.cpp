/*
 * Pins down the byte-level behaviour of the UTF-8 helpers: which sequences count as valid, where a
 * prefix may be cut, how text maps to and from Latin-1, and what is shown in place of undecodable
 * bytes. Inputs are spelled as hex escapes, so the results do not depend on the encoding of the
 * source. The table rows carry a name that is streamed into the failure message, because the loops
 * share one assertion line.
 */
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
  // The literal is split before "c" because a hex escape swallows the hex digits that follow it.
  const std::string text = "ab\xE2\x82\xAC" "c";  // a, b, euro sign, c
  EXPECT_EQ(Utf8Prefix(text, 2), "ab");
  // The euro sign fills bytes 2 to 4, so limits 3 and 4 fall inside it and back up to 2.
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
  // Starts at 1, so the zero byte is not covered.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToLatin1(Latin1ToUtf8(all)), all);
}

TEST(TextTest, ShownFormReplacesBytesThatAreNotUtf8) {
  const char* const kR = "\xEF\xBF\xBD";
  const struct {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"valid UTF-8 unchanged", "caf\xC3\xA9.ogg", "caf\xC3\xA9.ogg"},
      {"a Latin-1 byte", "caf\xE9.ogg", std::string("caf") + kR + ".ogg"},
      {"a run of bad bytes is one", "a\xFF\xFE\xE9" "b", std::string("a") + kR + "b"},
      {"replacements already there collapse too", std::string("a") + kR + kR + kR + "b",
       std::string("a") + kR + "b"},
      {"a bad byte next to a replacement", std::string("a\xE9") + kR + "b",
       std::string("a") + kR + "b"},
      {"a sequence cut short at the end", "x\xE3\x81", std::string("x") + kR},
      {"two runs stay two", "\xE9-\xE9", std::string(kR) + "-" + kR},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShownForm(c.text), c.shown) << c.name;
    EXPECT_TRUE(IsValidUtf8(ShownForm(c.text))) << c.name;
  }
}

}  // namespace
}  // namespace tarnwick
