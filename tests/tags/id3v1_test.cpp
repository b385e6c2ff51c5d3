/*
 * Checks the 128-byte ID3v1 record in both directions: texts built into a record, and a record
 * read into TagFields or straight into TagTexts. Expected records are laid out as byte runs at
 * fixed offsets (title 3, artist 33, album 63, year 93, comment 97, genre 127), so builder and
 * parser are tested apart before a later test joins them. Bytes 125 and 126 hold either comment
 * text or a zero and a track number, and several cases turn on that.
 */
#include "tags/id3v1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/tag_rules.h"

namespace tarnwick {
namespace {

const std::string kE = "\xC3\xA9";  // U+00E9 in UTF-8; 0xE9 in Latin-1

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A record image: "TAG", the given byte runs at their offsets, zeros elsewhere.
Id3v1Record Image(const std::vector<std::pair<std::size_t, std::string>>& runs) {
  Id3v1Record r;
  std::memcpy(&r.bytes[0], "TAG", 3);
  for (const auto& [offset, bytes] : runs) {
    // Copies the run without a terminator or a bounds check, so offset plus length must stay
    // within 128. A later run overwrites an earlier one where they overlap.
    std::memcpy(&r.bytes[offset], bytes.data(), bytes.size());
  }
  return r;
}

struct BuildCase {
  const char* name;
  std::string title, artist, album, year, comment;
  std::uint8_t genre;
  bool hasTrack;
  std::uint8_t track;
  Id3v1Record expected;
};

TEST(Id3v1Test, BuildWritesTheRecordImage) {
  const std::string title40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
  const std::string comment30 = "123456789012345678901234567890";
  // Texts are converted to Latin-1 before they are cut: 35 accented letters are 70 bytes of UTF-8,
  // yet 30 of them fill the title. A character with no Latin-1 form gives one '?', however many
  // bytes it had. With a track, the comment keeps bytes 97 to 124, 125 is zero and 126 holds the
  // number. Without one, the track argument is ignored: 9 is passed, but 126 holds the comment's
  // last character. Track 0 with the flag set gives the same image as no track.
  const BuildCase cases[] = {
      {"all fields, no track", "Title", "Artist", "Album", "1999", "Comment", 17, false, 0,
       Image({{3, "Title"}, {33, "Artist"}, {63, "Album"}, {93, "1999"}, {97, "Comment"},
              {127, "\x11"}})},
      {"40-character title keeps 30, no terminator", title40, "", "", "", "", 0, false, 0,
       Image({{3, title40.substr(0, 30)}})},
      {"long artist and album", "", title40, title40, "", "", 0, false, 0,
       Image({{33, title40.substr(0, 30)}, {63, title40.substr(0, 30)}})},
      {"year keeps 4 bytes", "", "", "", "2024-05-01", "", 0, false, 0, Image({{93, "2024"}})},
      {"no track: comment uses 30 bytes up to 126", "", "", "", "", comment30, 0, false, 9,
       Image({{97, comment30}})},
      {"track: comment cut to 28, byte 125 zero, track at 126", "", "", "", "", comment30, 0,
       true, 7, Image({{97, comment30.substr(0, 28)}, {126, "\x07"}})},
      {"track 0 with the flag set is still written", "", "", "", "", "c", 0, true, 0,
       Image({{97, "c"}})},
      {"genre 255", "", "", "", "", "", 255, false, 0, Image({{127, "\xFF"}})},
      {"accented text in Latin-1", "Caf" + kE, "No" + std::string("\xC3\xAB") + "l", "", "", "",
       0, false, 0, Image({{3, "Caf\xE9"}, {33, "No\xEBl"}})},
      {"no Latin-1 form gives '?'", "\xE2\x82\xAC" "uro", "\xF0\x9F\x8E\xB5", "", "", "", 0,
       false, 0, Image({{3, "?uro"}, {33, "?"}})},
      {"30 accented characters all fit", Repeat(kE, 35), "", "", "", "", 0, false, 0,
       Image({{3, std::string(30, '\xE9')}})},
  };
  for (const auto& c : cases) {
    Id3v1Record r;
    r.bytes.fill(0xAA);  // every byte is written, none left over
    BuildId3v1(r, c.title, c.artist, c.album, c.year, c.comment, c.genre, c.hasTrack, c.track);
    EXPECT_EQ(r.bytes, c.expected.bytes) << c.name;
    EXPECT_TRUE(r.IsTag()) << c.name;
  }
}

struct ParseCase {
  const char* name;
  Id3v1Record record;
  std::string title, artist, album, year, comment;
  int genre, hasTrack, track;
};

TEST(Id3v1Test, ParseFillsTagFields) {
  const std::string c30 = "abcdefghijklmnopqrstuvwxyz0123";
  const std::string a30(30, 'a');
  // Byte 125 decides how the end of the comment is read. When it is zero and 126 is not, 126 is
  // the track (0x0C gives 12); when both are zero there is no track. When 125 holds text, as the
  // '2' of c30 does, 126 is text too, and its '3' is not taken for track 51. The year area has 8
  // bytes, one of them for the terminator: four accented letters need 8 bytes in UTF-8, so only
  // three, 6 bytes, remain.
  const ParseCase cases[] = {
      {"plain fields", Image({{3, "T"}, {33, "A"}, {63, "B"}, {93, "2001"}, {97, "C"},
                              {127, "\x05"}}),
       "T", "A", "B", "2001", "C", 5, 0, 0},
      {"30-byte texts without terminator", Image({{3, a30}, {33, a30}, {63, a30}, {93, "1999"},
                                                  {97, c30}}),
       a30, a30, a30, "1999", c30, 0, 0, 0},
      {"byte 125 and 126 zero: 28-character comment, no track",
       Image({{97, c30.substr(0, 28)}}), "", "", "", "", c30.substr(0, 28), 0, 0, 0},
      {"byte 125 zero, byte 126 set: track", Image({{97, c30.substr(0, 28)}, {126, "\x0C"}}), "",
       "", "", "", c30.substr(0, 28), 0, 1, 12},
      {"byte 125 not zero: 30-character comment whatever 126 holds", Image({{97, c30}}), "", "",
       "", "", c30, 0, 0, 0},
      {"a zero byte ends a text early", Image({{3, std::string("ab\0cd", 5)}}), "ab", "", "", "",
       "", 0, 0, 0},
      {"genre 200 is kept as a number", Image({{127, "\xC8"}}), "", "", "", "", "", 200, 0, 0},
      {"Latin-1 becomes UTF-8", Image({{3, "Caf\xE9"}}), "Caf" + kE, "", "", "", "", 0, 0, 0},
      {"30 accented characters are kept, a 4-letter accented year cut between characters",
       Image({{3, std::string(30, '\xE9')}, {93, "\xE9\xE9\xE9\xE9"}}), Repeat(kE, 30), "", "",
       Repeat(kE, 3), "", 0, 0, 0},
  };
  for (const auto& c : cases) {
    TagFields f;
    // Set beforehand so that the check for 0 below shows that the parser clears it.
    f.nameAsFileName = 1;
    std::memset(f.title, 'x', sizeof f.title);  // nothing of the old record survives
    Id3v1ToTagFields(c.record, f);
    EXPECT_EQ(f.nameAsFileName, 0) << c.name;
    EXPECT_EQ(FieldText(f.title), c.title) << c.name;
    EXPECT_EQ(FieldText(f.artist), c.artist) << c.name;
    EXPECT_EQ(FieldText(f.album), c.album) << c.name;
    EXPECT_EQ(FieldText(f.year), c.year) << c.name;
    EXPECT_EQ(FieldText(f.comment), c.comment) << c.name;
    EXPECT_EQ(f.genre, c.genre) << c.name;
    EXPECT_EQ(f.hasTrack, c.hasTrack) << c.name;
    EXPECT_EQ(f.track, c.track) << c.name;
    // Every text area is terminated inside itself.
    EXPECT_EQ(f.title[TagFields::kTextArea - 1], '\0') << c.name;
    EXPECT_EQ(f.comment[TagFields::kTextArea - 1], '\0') << c.name;
    EXPECT_EQ(f.year[7], '\0') << c.name;
  }
}

TEST(Id3v1Test, BuiltRecordParsesBackToItsTexts) {
  Id3v1Record r;
  BuildId3v1(r, "Song", "Band", "Record", "1987", "Fine", 144, true, 3);
  TagFields f;
  Id3v1ToTagFields(r, f);
  EXPECT_STREQ(f.title, "Song");
  EXPECT_STREQ(f.artist, "Band");
  EXPECT_STREQ(f.album, "Record");
  EXPECT_STREQ(f.year, "1987");
  EXPECT_STREQ(f.comment, "Fine");
  EXPECT_EQ(f.genre, 144);
  EXPECT_EQ(f.hasTrack, 1);
  EXPECT_EQ(f.track, 3);
}

// A record can become texts directly or by way of TagFields, and both ways must agree. The direct
// way is given no path, so equal results also show that the file name does not replace the title.
TEST(Id3v1Test, TextsMatchTheTagFieldsRouteForShortTexts) {
  const Id3v1Record records[] = {
      Image({{3, "Song"}, {33, "Band"}, {63, "LP"}, {93, "1987"}, {97, "ok"}, {126, "\x2A"},
             {127, "\x90"}}),
      Image({{3, "Caf\xE9"}, {97, "abcdefghijklmnopqrstuvwxyz0123"}, {127, "\xC8"}}),
      Image({}),
  };
  for (const auto& r : records) {
    TagFields f;
    Id3v1ToTagFields(r, f);
    EXPECT_EQ(TagTextsFromId3v1(r), TagTextsFromFields(f, "/ignored/name.mp3"));
  }
  // Byte 127 is 0x90, which is 144 in the genre table, and byte 126 is 0x2A, which is 42.
  const TagTexts first = TagTextsFromId3v1(records[0]);
  EXPECT_EQ(first.genre, "Trash Metal");
  EXPECT_EQ(first.track, "42");
  // 200 lies outside the table, so the genre text is empty. Byte 125 holds a '2', so the record
  // has no track, which reads as "0".
  EXPECT_EQ(TagTextsFromId3v1(records[1]).genre, "");
  EXPECT_EQ(TagTextsFromId3v1(records[1]).track, "0");
}

TEST(Id3v1Test, TextsKeepEveryAccentedCharacter) {
  // The texts keep all 30 accented characters, as TagFields does.
  const Id3v1Record r = Image({{3, std::string(30, '\xE9')}, {97, std::string(28, '\xFC')}});
  // The title grows from 30 bytes to 60 in UTF-8. The comment ends at byte 124 and leaves 125 and
  // 126 zero, so no track is read.
  const TagTexts texts = TagTextsFromId3v1(r);
  EXPECT_EQ(texts.title, Repeat(kE, 30));
  EXPECT_EQ(texts.comment, Repeat("\xC3\xBC", 28));
  TagFields f;
  Id3v1ToTagFields(r, f);
  EXPECT_EQ(TagTextsFromFields(f, "/ignored/name.mp3"), texts);
}

}  // namespace
}  // namespace tarnwick
