/*
 * Checks that text of any bytes can be written as a one-line value and read back, and that text
 * quoted in messages comes out printable and short. A table fixes the exact written forms, and
 * random byte strings then go through writer and parser together. The remaining tests cover
 * quoting that is refused, quoted text at the start of a longer line, and the cutting of long
 * text.
 */
#include "platform/quoted_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>

namespace tarnwick {
namespace {

struct TextCase {
  const char* what;
  std::string text;
  std::string form;  // as TextValueForm writes it
};

class TextValueFormTest : public ::testing::TestWithParam<TextCase> {};

// The parser gets the expected form from the table and not the writer's output, so an error the
// two share cannot cancel itself out.
TEST_P(TextValueFormTest, WritesTheExpectedFormAndReadsItBack) {
  const TextCase& c = GetParam();
  EXPECT_EQ(TextValueForm(c.text), c.form);
  std::string back;
  std::string error;
  ASSERT_TRUE(ParseTextValue(c.form, back, &error)) << error;
  EXPECT_EQ(back, c.text);
}

// A quote or backslash inside the text does not call for quoting, but a blank at either end, a
// leading quote, a control byte or a byte outside UTF-8 does. Once quoted, quotes and backslashes
// are escaped too: a blank and one backslash become a blank and two backslashes between quotes.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextValueFormTest,
    ::testing::Values(TextCase{"empty", "", ""},
                      TextCase{"plain path", "/home/me/Music/", "/home/me/Music/"},
                      TextCase{"inner quotes and backslashes stay plain", "/srv/out \"new\"\\",
                               "/srv/out \"new\"\\"},
                      TextCase{"accented", "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC"},
                      TextCase{"leading blank", " x", "\" x\""},
                      TextCase{"trailing tab", "x\t", "\"x\\x09\""},
                      TextCase{"leading quote", "\"x\"", "\"\\\"x\\\"\""},
                      TextCase{"line break", "two\nlines\r", "\"two\\x0Alines\\x0D\""},
                      TextCase{"NUL inside", std::string("a\0b", 3), "\"a\\x00b\""},
                      TextCase{"not UTF-8", "caf\xE9", "\"caf\\xE9\""},
                      TextCase{"cut sequence", "\xE2\x82", "\"\\xE2\\x82\""},
                      TextCase{"DEL", "a\x7F", "\"a\\x7F\""},
                      TextCase{"backslash when quoted", " \\", "\" \\\\\""}),
    [](const ::testing::TestParamInfo<TextCase>& info) {
      std::string name;
      // Googletest allows only letters, digits and underscores in these names, so "plain path"
      // becomes "plain_path". The cast is needed because isalnum is undefined for a negative char,
      // other than EOF.
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(QuotedTextTest, EveryByteStringReadsBackUnchanged) {
  // The fixed seed gives the same strings on each run with the same standard library, so a failure
  // can be repeated.
  std::mt19937 random(29);
  std::uniform_int_distribution<int> byte(0, 255), length(0, 40);
  for (int round = 0; round < 2000; ++round) {
    std::string text(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : text) c = static_cast<char>(byte(random));
    const std::string form = TextValueForm(text);
    // The explicit length 3 keeps the NUL in the set of characters searched for; without it the
    // set would end after \r.
    EXPECT_EQ(form.find_first_of(std::string("\n\r\0", 3)), std::string::npos);
    std::string back;
    ASSERT_TRUE(ParseTextValue(form, back));
    ASSERT_EQ(back, text) << form;
  }
}

TEST(QuotedTextTest, BadQuotingIsRefusedWithAReason) {
  const char* cases[] = {"\"no end", "\"bad \\n escape\"", "\"short \\x4\"", "\"x\" trailing",
                         "\"ends in a backslash\\"};
  for (const char* form : cases) {
    // The preset text shows that a refused parse leaves the output as it was.
    std::string out = "unchanged", error;
    EXPECT_FALSE(ParseTextValue(form, out, &error)) << form;
    EXPECT_EQ(out, "unchanged") << form;
    EXPECT_FALSE(error.empty()) << form;
  }
}

TEST(QuotedTextTest, ParsingStopsAfterTheClosingQuote) {
  // The parser moves the view past what it has read. The comma inside the quotes belongs to the
  // text and the escaped quote does not close it, so what remains starts at the second comma.
  std::string_view s = "\"a,b\\\"c\", rest";
  std::string out;
  ASSERT_TRUE(ParseQuotedText(s, out));
  EXPECT_EQ(out, "a,b\"c");
  EXPECT_EQ(s, ", rest");
}

// A text from a file repeated in a message: control bytes and bytes outside
// UTF-8 as \xHH, and cut between characters with "..." when long.
TEST(ShownTextTest, EscapesAndCuts) {
  const std::string e = "\xC3\xA9";  // é, two bytes
  // The limit counts shown bytes, without the "...". With 3, "ab" and a two-byte é would need 4,
  // so the cut falls after 2. With 5, "ab" and the four characters of \x01 would need 6, so the
  // escape is left out whole.
  const struct {
    const char* what;
    std::string text;
    std::size_t max;
    std::string shown;
  } cases[] = {
      {"short text as it is", "192 kbps \"x\" \\ " + e, 80, "192 kbps \"x\" \\ " + e},
      {"control bytes", std::string("a\x01\nb\x7F", 5), 80, "a\\x01\\x0Ab\\x7F"},
      {"NUL and bytes outside UTF-8", std::string("\0\xFF\xC3", 3), 80, "\\x00\\xFF\\xC3"},
      {"exactly the limit", std::string(80, 'x'), 80, std::string(80, 'x')},
      {"one byte over", std::string(81, 'x'), 80, std::string(80, 'x') + "..."},
      {"never half a character", "ab" + e + e, 3, "ab..."},
      {"never half an escape", std::string("ab\x01", 3), 5, "ab..."},
      {"ten megabytes", std::string(10u << 20, '7'), 80, std::string(80, '7') + "..."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShownText(c.text, c.max), c.shown) << c.what;
  }
  // The default limit.
  EXPECT_EQ(ShownText(std::string(1000, 'y')), std::string(kShownTextBytes, 'y') + "...");
}

}  // namespace
}  // namespace tarnwick
