/*
 * Checks how the tag of a converted file is chosen and cut to size, working on in-memory values
 * with no audio involved. The small text rules come first: a title taken from a path, text read
 * from fixed areas, a track number read from text. The two table tests then combine them: an
 * option picks the stored fields, the source's own tag or no tag, and the result is compared as a
 * whole. MP3 results are parsed back from the 128-byte record before comparing, while Ogg results
 * are compared as texts.
 */
#include "engine/tag_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tags/id3v1.h"

namespace tarnwick {
namespace {

// One character that takes two bytes in UTF-8 and one byte (0xE9) in Latin-1, so a limit counted
// in bytes and one counted in characters give different results.
const std::string kE = "\xC3\xA9";  // U+00E9

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The title is what follows the last slash, less its last four characters, cut to at most 31 bytes
// without splitting a character. For "aa" and twenty accented letters, 2 + 14 * 2 = 30 bytes fit
// and a 15th letter would need 32; with a single "a", 1 + 15 * 2 = 31 fits exactly. No dot is
// looked for: five accented letters without an extension still lose four.
TEST(TagRulesTest, TitleFromFileName) {
  const struct {
    std::string path, title;
  } cases[] = {
      {"/music/abc.ogg", "abc"},
      {"/music/pop/Song Title.mp3", "Song Title"},
      {"/a.b/song.name.ogg", "song.name"},
      {"relative.wav", "relative"},
      {"/music/.ogg", ""},
      {"/music/abc", ""},  // four characters or fewer: empty
      {"/music/", ""},
      {"", ""},
      {"/m/" + std::string(40, 'x') + ".ogg", std::string(31, 'x')},
      // 31 bytes would end inside the 15th accented character.
      {"/m/aa" + Repeat(kE, 20) + ".ogg", "aa" + Repeat(kE, 14)},
      {"/m/a" + Repeat(kE, 20) + ".ogg", "a" + Repeat(kE, 15)},
      // Four characters dropped, not four bytes.
      {"/m/abc.\xC3\xB6gg", "abc"},
      {"/m/" + Repeat(kE, 5), kE},
  };
  for (const auto& c : cases) EXPECT_EQ(TitleFromFileName(c.path), c.title) << c.path;
}

TEST(TagRulesTest, FieldTextStopsAtTheAreaEnd) {
  TagFields f;
  std::memset(f.title, 'x', sizeof f.title);  // no terminator at all
  std::strcpy(f.artist, "Artist");
  // The area's size has to end the text here, since there is no zero byte to stop at.
  EXPECT_EQ(FieldText(f.title), std::string(TagFields::kTextArea, 'x'));
  EXPECT_EQ(FieldText(f.artist), "Artist");
}

TEST(TagRulesTest, TrackCommentWantedByLeadingInteger) {
  const struct {
    const char* text;
    bool wanted;
  } cases[] = {
      {"1", true},   {"12", true},     {"3/12", true},   {" 7", true},  {"+4", true},
      {"0", false},  {"", false},      {"-3", false},    {"abc", false}, {"/5", false},
      {"0x10", false}, {"99999999999999999999999", true},
  };
  // A track is wanted when the leading integer is above zero. Reading stops at the first character
  // that is no digit, so "3/12" gives 3 and "0x10" gives 0. A number too large for an integer must
  // still count as positive.
  for (const auto& c : cases) EXPECT_EQ(TrackCommentWanted(c.text), c.wanted) << c.text;
  EXPECT_EQ(LeadingInteger("3/12"), 3);
  EXPECT_EQ(LeadingInteger("  -42x"), -42);
  EXPECT_EQ(LeadingInteger("300"), 300);
}

// strcpy checks no bounds, so each text and its terminator must fit its area. The longest one
// passed in this file is the 30-character comment.
TagFields Fields(int nameAsFileName, const char* title, const char* artist, const char* album,
                 const char* year, int genre, const char* comment, int hasTrack, int track) {
  TagFields f;
  f.nameAsFileName = nameAsFileName;
  std::strcpy(f.title, title);
  std::strcpy(f.artist, artist);
  std::strcpy(f.album, album);
  std::strcpy(f.year, year);
  f.genre = genre;
  std::strcpy(f.comment, comment);
  f.hasTrack = hasTrack;
  f.track = track;
  return f;
}

// What a parsed MP3 target tag holds, for comparing whole results.
TagFields Parsed(const Id3v1Record& r) {
  TagFields f;
  Id3v1ToTagFields(r, f);
  return f;
}

// `expected` is compared just when `tagged` is true; the untagged rows leave it empty.
struct Mp3Case {
  const char* name;
  std::int32_t option;
  TagFields stored;
  TagTexts source;
  std::string path;
  bool tagged;
  TagFields expected;  // the record as Id3v1ToTagFields reads it back
};

// TAG_ADD builds the record from `stored`, TAG_KEEP from `source`, and every other option value in
// the table gives no record.
TEST(TagRulesTest, Mp3TargetTag) {
  const TagTexts noTexts;
  // Each text needs a conversion to fit the record: the date keeps its first four characters,
  // "rock" is matched without regard to case and gives 17, and 300 keeps its low 8 bits, 300 - 256
  // = 44.
  const TagTexts oggTexts{"Ogg Title", "Ogg Artist", "Ogg Album", "2024-05-01", "rock",
                          "Ogg Comment", "300"};
  TagTexts slashTrack = oggTexts;
  slashTrack.track = "3/12";
  slashTrack.genre = "";
  TagTexts zeroTrack = oggTexts;
  zeroTrack.track = "0";
  zeroTrack.genre = "Unknown";
  // Thirty bytes fit because track 0 writes no track. With a track, ID3v1.1 takes the last two
  // comment bytes and leaves 28.
  zeroTrack.comment = "123456789012345678901234567890";
  TagTexts foreign = oggTexts;
  // The euro sign has no Latin-1 form and comes back as "?", while the accented letter survives
  // the way to Latin-1 and back to UTF-8.
  foreign.title = "\xE2\x82\xAC" "uro" + kE;
  foreign.track = "-4";

  // Genre 0x190 keeps its low byte 0x90, which is 144. An empty or unknown genre must give 255,
  // because 0 is a real genre.
  const Mp3Case cases[] = {
      {"stored default: title from the file name, genre 255", TAG_ADD, TagFields::Default(),
       oggTexts, "/music/Song.ogg", true, Fields(0, "Song", "", "", "", 255, "", 0, 0)},
      {"stored fields with a track; low 8 bits of genre and track", TAG_ADD,
       Fields(0, "Mine", "Me", "Album", "1999", 0x190, "Note", 1, 300), noTexts, "/m/x.ogg",
       true, Fields(0, "Mine", "Me", "Album", "1999", 0x90, "Note", 1, 44)},
      {"stored title ignored when the name gives it", TAG_ADD,
       Fields(1, "Ignored", "", "", "", 3, "", 0, 0), noTexts, "/m/abc.ogg", true,
       Fields(0, "abc", "", "", "", 3, "", 0, 0)},
      {"source comments; TRACKNUMBER 300 gives 44; lower-case genre name", TAG_KEEP,
       TagFields::Default(), oggTexts, "/m/x.ogg", true,
       Fields(0, "Ogg Title", "Ogg Artist", "Ogg Album", "2024", 17, "Ogg Comment", 1, 44)},
      {"track with a total; no genre gives 255", TAG_KEEP, TagFields::Default(), slashTrack,
       "/m/x.ogg", true,
       Fields(0, "Ogg Title", "Ogg Artist", "Ogg Album", "2024", 255, "Ogg Comment", 1, 3)},
      {"track 0: no track, 30-byte comment; unknown genre gives 255", TAG_KEEP,
       TagFields::Default(), zeroTrack, "/m/x.ogg", true,
       Fields(0, "Ogg Title", "Ogg Artist", "Ogg Album", "2024", 255,
              "123456789012345678901234567890", 0, 0)},
      {"negative track: no track; characters without Latin-1 form", TAG_KEEP,
       TagFields::Default(), foreign, "/m/x.ogg", true,
       Fields(0, ("?uro" + kE).c_str(), "Ogg Artist", "Ogg Album", "2024", 17, "Ogg Comment",
              0, 0)},
      {"TAG_NONE", TAG_NONE, TagFields::Default(), oggTexts, "/m/x.ogg", false, {}},
      {"unknown option", 7, TagFields::Default(), oggTexts, "/m/x.ogg", false, {}},
      {"negative option", -1, TagFields::Default(), oggTexts, "/m/x.ogg", false, {}},
  };
  for (const auto& c : cases) {
    ConvOptions o;
    o.ID3TagOpt = c.option;
    o.ID3Tag = c.stored;
    const auto tag = Mp3TargetTag(o, c.path, c.source);
    // This has to be an ASSERT: it ends the test on a mismatch, so the comparisons below work on a
    // tag that exists.
    ASSERT_EQ(tag.has_value(), c.tagged) << c.name;
    if (!tag) continue;
    EXPECT_TRUE(tag->IsTag()) << c.name;
    EXPECT_EQ(Parsed(*tag), c.expected) << c.name;
  }
}

TEST(TagRulesTest, Mp3TitleFromAnAccentedFileNameFillsTheRecord) {
  // 30 accented characters are 60 bytes of UTF-8 but 30 bytes of Latin-1:
  // all of them reach the record.
  ConvOptions o;
  o.ID3TagOpt = TAG_ADD;
  const auto tag = Mp3TargetTag(o, "/m/" + Repeat(kE, 30) + ".ogg", TagTexts{});
  ASSERT_TRUE(tag.has_value());
  // The title takes bytes 3 to 32, right after "TAG"; byte 33 begins the artist, which is empty
  // here. A title first cut to 31 bytes of UTF-8 would fill 15 of the 30 places.
  for (std::size_t i = 3; i < 33; ++i) EXPECT_EQ(tag->bytes[i], 0xE9) << i;
  EXPECT_EQ(tag->bytes[33], 0);
}

// The tag a reader of `format` gives: the seven texts of a comment list
// (Ogg), the ID3v1 record (MP3), nothing of either (WAV).
enum class From { kOgg, kMp3, kWav };
// A tag handed in for another format is dropped, so a table row can offer a WAV source both kinds
// and still expect none. A null pointer leaves the tag empty.
SourceTag TagOf(From format, const TagTexts* oggTags, const Id3v1Record* mp3Record) {
  SourceTag tag;
  if (format == From::kOgg && oggTags) tag.seven = *oggTags;
  if (format == From::kMp3 && mp3Record) tag.id3v1 = *mp3Record;
  return tag;
}

struct OggCase {
  const char* name;
  std::int32_t option;
  TagFields stored;
  From format;
  const TagTexts* oggTags;
  const Id3v1Record* mp3Record;
  std::string path;
  bool tagged;
  TagTexts expected;
};

TEST(TagRulesTest, OggTargetComments) {
  // An Ogg source keeps these as they are: the full date, a genre outside the table and track 300,
  // all of which an ID3v1 record would shorten or replace.
  const TagTexts oggTexts{"T", "A", "B", "2024-05-01", "whatever", "C", "300"};
  Id3v1Record genre200, genre144;
  // Genre 200 has no name and gives an empty text, whereas 144 gives "Trash Metal". The second
  // record has no track, which reads as "0".
  BuildId3v1(genre200, "Old", "Band", "LP", "1987", "hi", 200, true, 5);
  BuildId3v1(genre144, "Old", "", "", "", "", 144, false, 0);

  const OggCase cases[] = {
      {"stored default from any source", TAG_ADD, TagFields::Default(), From::kWav, nullptr,
       nullptr, "/m/abc.wav", true, {"abc", "", "", "", "", "", "0"}},
      {"stored empty title, name not used: no title", TAG_ADD,
       Fields(0, "", "Artist", "", "1999", 144, "", 1, 5), From::kMp3, nullptr, nullptr,
       "/m/abc.mp3", true, {"", "Artist", "", "1999", "Trash Metal", "", "5"}},
      {"stored track without flag gives 0", TAG_ADD, Fields(0, "T", "", "", "", 255, "", 0, 9),
       From::kOgg, &oggTexts, nullptr, "/m/abc.ogg", true, {"T", "", "", "", "", "", "0"}},
      {"Ogg source keeps its texts unchanged", TAG_KEEP, TagFields::Default(), From::kOgg,
       &oggTexts, nullptr, "/m/abc.ogg", true, oggTexts},
      {"Ogg source without texts", TAG_KEEP, TagFields::Default(), From::kOgg, nullptr, nullptr,
       "/m/abc.ogg", false, {}},
      {"MP3 source: genre 200 gives no genre name", TAG_KEEP, TagFields::Default(), From::kMp3,
       nullptr, &genre200, "/m/abc.mp3", true, {"Old", "Band", "LP", "1987", "", "hi", "5"}},
      {"MP3 source: genre 144, no track", TAG_KEEP, TagFields::Default(), From::kMp3, nullptr,
       &genre144, "/m/abc.mp3", true, {"Old", "", "", "", "Trash Metal", "", "0"}},
      {"MP3 source without a record", TAG_KEEP, TagFields::Default(), From::kMp3, &oggTexts,
       nullptr, "/m/abc.mp3", false, {}},
      {"WAV source has no tag", TAG_KEEP, TagFields::Default(), From::kWav, &oggTexts, &genre144,
       "/m/abc.wav", false, {}},
      {"TAG_NONE", TAG_NONE, TagFields::Default(), From::kOgg, &oggTexts, nullptr, "/m/abc.ogg",
       false, {}},
      {"unknown option", 3, TagFields::Default(), From::kOgg, &oggTexts, nullptr, "/m/abc.ogg",
       false, {}},
  };
  for (const auto& c : cases) {
    ConvOptions o;
    o.OGGID3TagOpt = c.option;
    o.OGGID3Tag = c.stored;
    const auto texts = OggTargetComments(o, c.path, TagOf(c.format, c.oggTags, c.mp3Record));
    ASSERT_EQ(texts.has_value(), c.tagged) << c.name;
    if (texts) {
      EXPECT_EQ(*texts, c.expected) << c.name;
    }
  }
}

TEST(TagRulesTest, StoredTextsReadWithinTheirAreas) {
  // A damaged stored record may lack terminators; no text runs into the next.
  TagFields f;
  std::memset(f.title, 't', sizeof f.title);
  std::memset(f.artist, 'a', sizeof f.artist);
  std::memset(f.year, 'y', sizeof f.year);
  // A plain TagFields uses its stored title, so the file name "x" must not appear;
  // TagFields::Default() takes the title from the name instead.
  const TagTexts texts = TagTextsFromFields(f, "/m/x.ogg");
  EXPECT_EQ(texts.title, std::string(TagFields::kTextArea, 't'));
  EXPECT_EQ(texts.artist, std::string(TagFields::kTextArea, 'a'));
  EXPECT_EQ(texts.date, std::string(8, 'y'));
  EXPECT_EQ(texts.genre, "Blues");  // genre 0
}

}  // namespace
}  // namespace tarnwick
