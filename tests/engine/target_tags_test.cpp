// The whole tag of a new file: every source form, both targets that carry
// a rich tag, each tag choice; read back from the target.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/file_list.h"
#include "engine/format_registry.h"
#include "engine/pipelines.h"
#include "support/pair_pipelines.h"
#include "engine/probe_mp3.h"
#include "engine/source_entry.h"
#include "engine/tag_rules.h"
#include "formats/ogg_reader.h"
#include "formats/riff_info_reader.h"
#include "formats/wav_reader.h"
#include "platform/files.h"
#include "support/audio_maker.h"
#include "support/mp3_maker.h"
#include "support/riff_maker.h"
#include "support/tag_maker.h"
#include "support/temp_dir.h"
#include "support/test_row.h"
#include "tags/id3v1.h"
#include "tags/vorbis_comment_map.h"

namespace tarnwick {
namespace {

using namespace test;

// The forms differ in where the tag sits: in front of the MP3 audio, in the last 128 bytes, at
// both ends, in the Vorbis comments, or in a chunk of a WAV file.
enum class Form { kId3v23, kId3v24, kId3v1, kBoth, kVorbis, kRiffInfo, kId3Chunk, kNone };

// These names also become test names once their punctuation is replaced, so they have to stay
// distinct after that replacement.
const char* FormName(Form f) {
  switch (f) {
    case Form::kId3v23: return "ID3v2.3";
    case Form::kId3v24: return "ID3v2.4";
    case Form::kId3v1: return "ID3v1";
    case Form::kBoth: return "ID3v2+ID3v1";
    case Form::kVorbis: return "Vorbis";
    case Form::kRiffInfo: return "RIFF INFO";
    case Form::kId3Chunk: return "id3 chunk";
    case Form::kNone: return "none";
  }
  // Reached for a value outside the enum. Without a default label in the switch, a compiler can
  // warn when a new form has no name.
  return "?";
}

// The frames of the rich forms: the seven fields, a total, two fields the
// ID3v1 record and the INFO chunk cannot hold.
const std::map<std::string, std::string> kRichFrames = {
    {"TIT2", "Title"}, {"TPE1", "Artist"}, {"TALB", "Album"},        {"TDRC", "2024"},
    {"TCON", "Rock"},  {"COMM", "Note"},   {"TRCK", "3/12"},         {"TPE2", "Album Artist"},
    {"TCOM", "Composer"}};

// Gives the raw "NAME=value" strings in file order, for checks on order, count or duplicates that
// CommentMap cannot make. A failed open marks the test as failed but does not stop it.
std::vector<std::string> Comments(const std::string& oggPath) {
  COggReader reader;
  EXPECT_TRUE(reader.Open(oggPath)) << oggPath;
  return reader.m_comments;
}

// Splits at the first '=', so a value may contain further ones. A repeated name keeps its last
// value, and an entry without '=' is skipped.
std::map<std::string, std::string> CommentMap(const std::vector<std::string>& comments) {
  std::map<std::string, std::string> out;
  for (const std::string& c : comments) {
    const auto eq = c.find('=');
    if (eq != std::string::npos) out[c.substr(0, eq)] = c.substr(eq + 1);
  }
  return out;
}

// Holds what each test shares: a directory for sources and targets, the options with a stored tag,
// and the row passed to the converters. GoogleTest builds a new fixture for each test, so option
// changes do not reach the next test, but they do last across the loop rounds within one.
class TargetTagsTest : public ::testing::Test {
 protected:
  TargetTagsTest() {
    // Zero makes the stored title count; otherwise the title would come from the file name and
    // "Stored" would not show up.
    options.OGGID3Tag.nameAsFileName = 0;
    std::strcpy(options.OGGID3Tag.title, "Stored");
    std::strcpy(options.OGGID3Tag.artist, "Stored Artist");
    // Genre 144 reads back as "Trash Metal". Album, year and comment are left unset, so a stored
    // tag yields four fields.
    options.OGGID3Tag.genre = 144;
    options.OGGID3Tag.hasTrack = 1;
    options.OGGID3Tag.track = 5;
    // MP3 targets read ID3Tag and Ogg targets OGGID3Tag. Both get the same values, so one set of
    // expectations serves both.
    options.ID3Tag = options.OGGID3Tag;
  }

  // Gives the bytes rather than a file, so that callers can put an ID3v2 tag in front and an ID3v1
  // record behind.
  std::string Mp3Audio() {
    TestMp3Spec spec;
    spec.frames = 11025;
    return EncodeTestMp3(spec);
  }
  // Returns the whole file with its RIFF header, a tenth of a second long (4410 of 44100 frames).
  // Callers that add a chunk must cut the first 12 bytes and build a new header.
  std::string WavBytes() {
    const std::string path = dir.File("plain.wav");
    EXPECT_TRUE(WriteTestWav16(path, 2, 44100, MakePcm(2, 44100, 4410, Signal::kTone)));
    return ReadFileBytes(path);
  }
  // A second call with the same name replaces the earlier file, which the looping tests rely on.
  // The default of 4410 frames keeps encoding short.
  std::string MakeOgg(const std::string& name, std::vector<std::string> comments,
                      std::size_t frames = 4410) {
    TestOggSpec spec;
    spec.frames = frames;
    spec.comments = std::move(comments);
    const std::string path = dir.File(name);
    EXPECT_TRUE(WriteTestOgg(path, spec));
    return path;
  }

  // A source of `form`: its path and format.
  std::pair<std::string, AudioFormat> MakeSource(Form form) {
    // Goes into the kBoth source alone. Its title differs from the ID3v2 title, so a target shows
    // which of the two tags a text came from.
    const Id3v1Record v1 = MakeId3v1("V1 Title", "Artist", 17, 3);
    switch (form) {
      case Form::kId3v23:
      case Form::kId3v24: {
        const std::string path = dir.File("src.mp3");
        WriteFileBytes(path, RenderId3v2(form == Form::kId3v23 ? 3 : 4, kRichFrames) + Mp3Audio());
        return {path, FMT_MP3};
      }
      case Form::kId3v1:
      case Form::kBoth: {
        std::string bytes = Mp3Audio();
        if (form == Form::kBoth) {
          // The ID3v2 tag lacks the artist: the record fills it in, but its
          // title does not replace the tag's.
          std::map<std::string, std::string> frames = kRichFrames;
          frames.erase("TPE1");
          // The order in the finished file is ID3v2 tag, audio, record. The front tag is added
          // here and the record is appended after this branch.
          bytes = RenderId3v2(4, frames) + bytes;
        } else {
          // The record holds what the rich forms hold, as far as it can.
          const Id3v1Record full = MakeId3v1("Title", "Artist", 17, 3);
          bytes.append(reinterpret_cast<const char*>(full.bytes.data()), 128);
          const std::string path = dir.File("src.mp3");
          std::string withYear = bytes;
          // The offsets count from the start of the 128-byte record: 3 for "TAG", then 30 each for
          // title and artist put the album at 63, the year at 93 and the comment at 97. No
          // terminators are copied, so the rest of the album and comment areas must already be
          // zero. "Note" covers bytes 97 to 100 and leaves the track near the end alone.
          std::memcpy(&withYear[withYear.size() - 128 + 63], "Album", 5);
          std::memcpy(&withYear[withYear.size() - 128 + 93], "2024", 4);
          std::memcpy(&withYear[withYear.size() - 128 + 97], "Note", 4);
          WriteFileBytes(path, withYear);
          return {path, FMT_MP3};
        }
        bytes.append(reinterpret_cast<const char*>(v1.bytes.data()), 128);
        const std::string path = dir.File("src.mp3");
        WriteFileBytes(path, bytes);
        return {path, FMT_MP3};
      }
      case Form::kVorbis:
        // Number and total are separate comments here, where the ID3v2 forms hold "3/12" in one
        // frame. Both spellings must lead to the same tag.
        return {MakeOgg("src.ogg", {"TITLE=Title", "ARTIST=Artist", "ALBUM=Album", "DATE=2024",
                                    "GENRE=Rock", "COMMENT=Note", "TRACKNUMBER=3",
                                    "TRACKTOTAL=12", "ALBUMARTIST=Album Artist",
                                    "COMPOSER=Composer"}),
                FMT_OGG};
      case Form::kRiffInfo: {
        std::string info = "INFO";
        // The texts are stored with a closing zero byte. There is no album artist, composer or
        // track total, which is why this form is not a rich one.
        for (const auto& [id, text] : std::map<std::string, std::string>{
                 {"INAM", "Title"}, {"IART", "Artist"}, {"IPRD", "Album"}, {"ICRD", "2024"},
                 {"IGNR", "Rock"}, {"ICMT", "Note"}, {"ITRK", "3"}})
          info += Chunk(id, text + std::string(1, '\0'));
        const std::string wav = WavBytes();
        const std::string path = dir.File("src.wav");
        // Cutting 12 bytes removes "RIFF", the size and "WAVE". Riff builds the header again so
        // that its size covers the added chunk.
        WriteFileBytes(path, Riff(wav.substr(12) + Chunk("LIST", info)));
        return {path, FMT_WAV};
      }
      case Form::kId3Chunk: {
        const std::string wav = WavBytes();
        const std::string path = dir.File("src.wav");
        // The chunk name ends in a space because RIFF chunk names are four characters long.
        WriteFileBytes(path, Riff(wav.substr(12) + Chunk("id3 ", RenderId3v2(3, kRichFrames))));
        return {path, FMT_WAV};
      }
      case Form::kNone: {
        const std::string path = dir.File("src.ogg");
        MakeOgg("src.ogg", {});
        return {path, FMT_OGG};
      }
    }
    return {};
  }

  // The source format picks the converter. The target's name is looked at just for Ogg sources; an
  // MP3 or WAV source is converted to Ogg whatever the target is called, so tests of other pairs
  // call their converter directly.
  bool Convert(const std::pair<std::string, AudioFormat>& source, const std::string& target) {
    switch (source.second) {
      case FMT_MP3: return ConvertMp3ToOgg(source.first, target, options, row);
      case FMT_WAV: return ConvertWavToOgg(source.first, target, options, row);
      default:
        // The length test must come first: for a name shorter than four characters, size() - 4
        // would wrap around and substr would throw.
        return target.size() > 4 && target.substr(target.size() - 4) == ".mp3"
                   ? ConvertOggToMp3(source.first, target, options, row)
                   : ConvertOggToOgg(source.first, target, options, row);
    }
  }

  TempDir dir;
  ConvOptions options;
  TestRow row{"src"};
};

// tag_rules_test.cpp has a different struct of this name. The unnamed namespaces keep the two
// apart when both files are linked into one program.
struct OggCase {
  Form form;
  bool rich;  // the form holds the album artist and the track total
};

// TargetTagsTest already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class OggTargetByFormTest : public TargetTagsTest, public ::testing::WithParamInterface<OggCase> {};

// One source is converted three times to the same path, so each round also has to replace the tag
// left by the round before. An MP3, WAV or Ogg source must give the same seven leading comments as
// long as its form can hold them.
TEST_P(OggTargetByFormTest, KeepCarriesTheRichestTagAddTheStoredOneNoneNothing) {
  const OggCase c = GetParam();
  SCOPED_TRACE(FormName(c.form));
  const auto source = MakeSource(c.form);
  const std::string target = dir.File("out.ogg");
  for (const std::int32_t choice : {TAG_KEEP, TAG_ADD, TAG_NONE}) {
    SCOPED_TRACE(choice);
    options.OGGID3TagOpt = choice;
    ASSERT_TRUE(Convert(source, target));
    const std::vector<std::string> comments = Comments(target);
    const auto map = CommentMap(comments);
    // Keep on a source without a tag writes no comments at all; it does not fall back to the
    // stored tag.
    if (choice == TAG_NONE || (choice == TAG_KEEP && c.form == Form::kNone)) {
      EXPECT_TRUE(comments.empty());
      continue;
    }
    // Add takes nothing from the source, so the list is the same for every form. The empty album,
    // date and comment get no entry, not one with an empty value.
    if (choice == TAG_ADD) {
      EXPECT_EQ(comments, (std::vector<std::string>{"TITLE=Stored", "ARTIST=Stored Artist",
                                                    "GENRE=Trash Metal", "TRACKNUMBER=5"}));
      continue;
    }
    // The seven fields of today first, in today's order.
    const std::vector<std::string> seven = {"TITLE=Title", "ARTIST=Artist", "ALBUM=Album",
                                            "DATE=2024",   "GENRE=Rock",    "COMMENT=Note",
                                            "TRACKNUMBER=3"};
    // Must stop the test when the list is short, because the next line forms begin() + 7.
    ASSERT_GE(comments.size(), seven.size());
    // In the kBoth form the artist can come just from the ID3v1 record, while the title must be
    // the ID3v2 one. "3/12" arrives split, with 3 here and 12 in TRACKTOTAL.
    EXPECT_EQ(std::vector<std::string>(comments.begin(), comments.begin() + 7), seven);
    if (c.rich) {
      // at() throws for a missing name, so count() is asked first and a missing comment shows as a
      // plain mismatch with "".
      EXPECT_EQ(map.count("TRACKTOTAL") ? map.at("TRACKTOTAL") : "", "12");
      EXPECT_EQ(map.count("ALBUMARTIST") ? map.at("ALBUMARTIST") : "", "Album Artist");
      EXPECT_EQ(map.count("COMPOSER") ? map.at("COMPOSER") : "", "Composer");
    } else {
      // An exact count, so that a form without the extra fields does not gain empty or invented
      // ones.
      EXPECT_EQ(comments.size(), 7u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, OggTargetByFormTest,
    ::testing::Values(OggCase{Form::kId3v23, true}, OggCase{Form::kId3v24, true},
                      OggCase{Form::kId3v1, false}, OggCase{Form::kBoth, true},
                      OggCase{Form::kVorbis, true}, OggCase{Form::kRiffInfo, false},
                      OggCase{Form::kId3Chunk, true}, OggCase{Form::kNone, false}),
    [](const auto& info) {
      // GoogleTest accepts letters, digits and underscores in these names, so "ID3v2.3" becomes
      // "ID3v2_3" and "ID3v2+ID3v1" becomes "ID3v2_ID3v1".
      std::string name = FormName(info.param.form);
      for (char& ch : name) {
        // std::isalnum is undefined for negative values, which a plain char can have.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// MP3 targets are made from Ogg Vorbis sources: Vorbis comments or none.
TEST_F(TargetTagsTest, Mp3TargetGetsId3v24AndTheRecordByChoice) {
  // For `recordTitle` an empty text and a null pointer differ: "" expects a record with an empty
  // title, nullptr expects no record.
  struct Case {
    Form form;
    std::int32_t choice;
    std::int32_t writeId3v2;
    std::map<std::string, std::string> frames;  // empty: no ID3v2 tag
    const char* recordTitle;                    // nullptr: no ID3v1 record
  };
  // TRACKNUMBER=3 and TRACKTOTAL=12 of the Vorbis source must be joined into the single TRCK text
  // "3/12".
  const std::map<std::string, std::string> kept = {
      {"TIT2", "Title"}, {"TPE1", "Artist"},       {"TALB", "Album"},  {"TDRC", "2024"},
      {"TCON", "Rock"},  {"COMM", "Note"},         {"TRCK", "3/12"},   {"TPE2", "Album Artist"},
      {"TCOM", "Composer"}};
  const std::map<std::string, std::string> stored = {
      {"TIT2", "Stored"}, {"TPE1", "Stored Artist"}, {"TCON", "Trash Metal"}, {"TRCK", "5"}};
  // The fifth row is the uneven one: Keep on a source without comments writes no ID3v2 tag, as
  // there is nothing to put in it, yet the record is still written, with an empty title. TAG_NONE
  // drops both even though WriteId3v2Tag is 1.
  const Case cases[] = {
      {Form::kVorbis, TAG_KEEP, 1, kept, "Title"},
      {Form::kVorbis, TAG_ADD, 1, stored, "Stored"},
      {Form::kVorbis, TAG_NONE, 1, {}, nullptr},
      {Form::kVorbis, TAG_KEEP, 0, {}, "Title"},
      {Form::kNone, TAG_KEEP, 1, {}, ""},
      {Form::kNone, TAG_ADD, 1, stored, "Stored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FormName(c.form)) + " choice " + std::to_string(c.choice) +
                 " id3v2 " + std::to_string(c.writeId3v2));
    options.ID3TagOpt = c.choice;
    options.WriteId3v2Tag = c.writeId3v2;
    const auto source = MakeSource(c.form);
    const std::string target = dir.File("out.mp3");
    ASSERT_TRUE(Convert(source, target));
    const auto id3v2 = ReadMp3Id3v2(target);
    if (c.frames.empty()) {
      EXPECT_FALSE(id3v2);
    } else {
      ASSERT_TRUE(id3v2);
      EXPECT_EQ(id3v2->version, 4);
      // Compares the whole map, so an unexpected extra frame fails as well as a missing one.
      EXPECT_EQ(id3v2->texts, c.frames);
    }
    const std::string bytes = ReadFileBytes(target);
    // An ID3v1 record is the last 128 bytes of the file. When there is none, these are ordinary
    // audio bytes and must not begin with "TAG".
    const std::string tail = bytes.substr(bytes.size() - 128);
    if (!c.recordTitle) {
      EXPECT_NE(tail.substr(0, 3), "TAG");
      continue;
    }
    ASSERT_EQ(tail.substr(0, 3), "TAG");
    // Reads from the title up to the first zero byte. That works because the expected titles are
    // shorter than the 30-byte area and so have a zero after them.
    EXPECT_EQ(std::string(tail.c_str() + 3), c.recordTitle);
  }
}

// The record is exactly the one of today's rule, whatever goes in front.
TEST_F(TargetTagsTest, Mp3RecordIsTodaysBytesBesideTheId3v2Tag) {
  // Title, comment and date are longer than their areas in the record, and ALBUMARTIST has no
  // place there at all.
  const std::vector<std::string> comments = {
      "TITLE=A title longer than thirty bytes in all", "ARTIST=Artíst", "ALBUM=Album",
      "DATE=1999-05-01", "GENRE=jazz", "COMMENT=A comment of more than twenty-eight bytes",
      "TRACKNUMBER=7/9", "ALBUMARTIST=Someone"};
  const std::string src = MakeOgg("src.ogg", comments);
  options.ID3TagOpt = TAG_KEEP;
  Id3v1Record expected;
  // BuildId3v1 gets the uncut texts and shortens them itself. What the converter must work out is
  // the genre number, 8 for "jazz", and the track, 7 from "7/9".
  BuildId3v1(expected, "A title longer than thirty bytes in all", "Artíst", "Album", "1999-05-01",
             "A comment of more than twenty-eight bytes", 8, true, 7);
  // The expected record is the same in both rounds, so switching the ID3v2 tag on or off must not
  // change one of the last 128 bytes.
  for (const std::int32_t write : {0, 1}) {
    options.WriteId3v2Tag = write;
    const std::string target = dir.File("out.mp3");
    ASSERT_TRUE(ConvertOggToMp3(src, target, options, row));
    const std::string bytes = ReadFileBytes(target);
    EXPECT_EQ(bytes.substr(bytes.size() - 128),
              std::string(reinterpret_cast<const char*>(expected.bytes.data()), 128));
    EXPECT_EQ(bytes.substr(0, 3) == "ID3", write == 1);
  }
}

// An empty or unknown genre is "no genre" in the record, not "Blues"; the
// ID3v2 tag keeps the text.
TEST_F(TargetTagsTest, GenreNotInTheTableGives255) {
  // A null `tcon` stands for no genre text in the ID3v2 tag.
  struct Case { std::vector<std::string> comments; int genre; const char* tcon; };
  // The name is matched without regard to case, but the ID3v2 tag keeps the source's spelling:
  // "TRASH METAL" gives 144 and stays in capitals. "blues" is there because its number, 0, must
  // remain distinct from "no genre".
  const Case cases[] = {{{"TITLE=x"}, 255, nullptr},
                        {{"TITLE=x", "GENRE=Chiptune"}, 255, "Chiptune"},
                        {{"TITLE=x", "GENRE="}, 255, nullptr},
                        {{"TITLE=x", "GENRE=blues"}, 0, "blues"},
                        {{"TITLE=x", "GENRE=TRASH METAL"}, 144, "TRASH METAL"}};
  options.ID3TagOpt = TAG_KEEP;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.genre);
    const std::string src = MakeOgg("src.ogg", c.comments);
    const std::string target = dir.File("out.mp3");
    ASSERT_TRUE(ConvertOggToMp3(src, target, options, row));
    const std::string bytes = ReadFileBytes(target);
    // The genre is the last byte of the record and therefore of the file. Without the cast, 255
    // would read as -1 where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(bytes.back()), c.genre);
    const auto id3v2 = ReadMp3Id3v2(target);
    ASSERT_TRUE(id3v2);
    // A missing frame and an empty one both read as "" here, so this line does not tell them
    // apart.
    EXPECT_EQ(id3v2->texts.count("TCON") ? id3v2->texts.at("TCON") : "", c.tcon ? c.tcon : "");
  }
}

// Texts arrive whole where the form allows: Vorbis comments, ID3v2.4 and
// INFO in UTF-8, ID3v2.3 in UTF-16.
TEST_F(TargetTagsTest, UnicodeAndLongTextsArriveWhole) {
  // 300 bytes are ten times what an ID3v1 title holds, so a text that had passed through the
  // record would come back short.
  std::string longTitle;
  while (longTitle.size() < 300) longTitle += "Lång títle ";
  // The phrase is 13 bytes long because two letters take two bytes each. The loop stops at 24 * 13
  // = 312, and the cut at 300 = 23 * 13 + 1 falls right after an "L". Another phrase or length
  // could split a character and leave invalid UTF-8.
  longTitle.resize(300);
  // Besides several scripts there are emoji, which lie above U+FFFF and need two UTF-16 units each
  // in the ID3v2.3 round.
  const std::vector<std::string> texts = {"Émilie Dupré", "Пётр Чайковский", "坂本龍一 音楽",
                                          "Party 🎉🎶", longTitle};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // Vorbis to Vorbis, ID3v2.4 and INFO.
    const std::string ogg = MakeOgg("src.ogg", {"TITLE=" + text, "COMPOSER=" + text});
    // Two options are needed: ID3TagOpt governs the MP3 target, OGGID3TagOpt the Ogg and WAV
    // targets.
    options.OGGID3TagOpt = options.ID3TagOpt = TAG_KEEP;
    ASSERT_TRUE(ConvertOggToOgg(ogg, dir.File("out.ogg"), options, row));
    const auto oggBack = CommentMap(Comments(dir.File("out.ogg")));
    EXPECT_EQ(oggBack.at("TITLE"), text);
    EXPECT_EQ(oggBack.at("COMPOSER"), text);
    ASSERT_TRUE(ConvertOggToMp3(ogg, dir.File("out.mp3"), options, row));
    const auto mp3Back = ReadMp3Id3v2(dir.File("out.mp3"));
    ASSERT_TRUE(mp3Back);
    EXPECT_EQ(mp3Back->texts.at("TIT2"), text);
    EXPECT_EQ(mp3Back->texts.at("TCOM"), text);
    ASSERT_TRUE(ConvertOggToWav(ogg, dir.File("out.wav"), options, row));
    const auto wavBack = ReadWavTag(dir.File("out.wav"));
    ASSERT_TRUE(wavBack);
    // The composer is left out here because the INFO chunk has no field for it in these tests.
    EXPECT_EQ(wavBack->First("TITLE"), text);
    // ID3v2.3 (UTF-16) to Vorbis.
    const std::string mp3 = dir.File("src.mp3");
    // TPE2 must arrive as ALBUMARTIST, so this direction checks the mapping of the names as well
    // as the decoding of the text.
    WriteFileBytes(mp3, RenderId3v2(3, {{"TIT2", text}, {"TPE2", text}}) + Mp3Audio());
    ASSERT_TRUE(ConvertMp3ToOgg(mp3, dir.File("out.ogg"), options, row));
    const auto fromMp3 = CommentMap(Comments(dir.File("out.ogg")));
    EXPECT_EQ(fromMp3.at("TITLE"), text);
    EXPECT_EQ(fromMp3.at("ALBUMARTIST"), text);
  }
}

// The front cover travels byte for byte, in preference to an earlier
// picture; a picture over the cap is dropped and the texts kept.
TEST_F(TargetTagsTest, CoverArrivesByteForByte) {
  // This picture is first in the tag and would win if the first one were simply taken. The fill
  // letters and sizes differ, so the data alone shows which picture arrived.
  const TagPicture back = MakePicture(5000, 4, 'b');
  const TagPicture front = MakePicture(300000, kFrontCover, 'f');
  const std::string mp3 = dir.File("src.mp3");
  WriteFileBytes(mp3, RenderId3v2(4, {{"TIT2", "Covered"}}, {back, front}) + Mp3Audio());
  options.OGGID3TagOpt = options.ID3TagOpt = TAG_KEEP;
  ASSERT_TRUE(ConvertMp3ToOgg(mp3, dir.File("mid.ogg"), options, row));
  const std::vector<std::string> comments = Comments(dir.File("mid.ogg"));
  // In an Ogg file the picture is itself a comment, in text form, and TagSetFromComments turns it
  // back into bytes and properties.
  const TagSet set = TagSetFromComments(comments);
  EXPECT_EQ(set.First("TITLE"), "Covered");
  ASSERT_TRUE(set.Picture());
  EXPECT_EQ(set.Picture()->data, front.data);
  EXPECT_EQ(set.Picture()->type, kFrontCover);
  EXPECT_EQ(set.Picture()->mime, "image/png");
  EXPECT_EQ(set.Picture()->description, "cover");
  // and on to an MP3 as APIC
  ASSERT_TRUE(ConvertOggToMp3(dir.File("mid.ogg"), dir.File("out.mp3"), options, row));
  const auto back2 = ReadMp3Id3v2(dir.File("out.mp3"));
  ASSERT_TRUE(back2);
  // Exactly one: the picture that lost to the front cover in the first conversion must not have
  // travelled along.
  ASSERT_EQ(back2->pictures.size(), 1u);
  EXPECT_EQ(back2->pictures[0].data, front.data);
  EXPECT_EQ(back2->pictures[0].type, kFrontCover);
}

TEST_F(TargetTagsTest, PictureOverTheCapIsDroppedTextsKept) {
  // One byte over the cap, to pin the limit itself. Being the front cover does not save it: the
  // cap comes before the preference, and the small picture of type 0 takes its place.
  const TagPicture huge = MakePicture(kPictureCap + 1, kFrontCover, 'h');
  const TagPicture small = MakePicture(1000, 0, 's');
  const std::string mp3 = dir.File("src.mp3");
  WriteFileBytes(mp3, RenderId3v2(4, {{"TIT2", "Kept"}, {"TPE1", "Also kept"}}, {huge, small}) +
                          Mp3Audio());
  options.OGGID3TagOpt = TAG_KEEP;
  ASSERT_TRUE(ConvertMp3ToOgg(mp3, dir.File("out.ogg"), options, row));
  const TagSet set = TagSetFromComments(Comments(dir.File("out.ogg")));
  EXPECT_EQ(set.First("TITLE"), "Kept");
  EXPECT_EQ(set.First("ARTIST"), "Also kept");
  // Stops the test when there is no picture, since the next line reads through the result.
  ASSERT_TRUE(set.Picture());
  EXPECT_EQ(set.Picture()->data, small.data);
}

// The ID3v2 tag in front of our own MP3 target, here with a picture worth
// seconds of audio at the bit rate, changes nothing the listing shows: with
// the Info frame the length comes from its frame count, delay and padding,
// without it from the size of the audio alone (whole seconds), never
// counting the tag.
TEST_F(TargetTagsTest, Mp3WithId3v2ListsLikeWithout) {
  // A Vorbis comment holds text, so the picture block is Base64-encoded before it becomes the
  // value of METADATA_BLOCK_PICTURE.
  const std::string picture =
      EncodeBase64(BuildPictureBlock(MakePicture(400000, kFrontCover, 'l')));
  const std::string src = MakeOgg(
      "src.ogg", {"TITLE=Listed", "ALBUMARTIST=Someone", "METADATA_BLOCK_PICTURE=" + picture},
      3 * 44100);
  options.ID3TagOpt = TAG_KEEP;
  for (const std::int32_t infoFrame : {0, 1}) {
    SCOPED_TRACE(infoFrame);
    options.WriteMp3InfoFrame = infoFrame;
    // Indexed by `write`: entry 0 is the target without the ID3v2 tag, entry 1 the one with it.
    SourceEntry entries[2];
    for (const std::int32_t write : {0, 1}) {
      options.WriteId3v2Tag = write;
      // Each round of the inner loop has its own file name, because out1.mp3 is measured again
      // after the loop.
      const std::string target = dir.File("out" + std::to_string(write) + ".mp3");
      ASSERT_TRUE(ConvertOggToMp3(src, target, options, row));
      std::string reason;
      ASSERT_TRUE(ProbeMp3File(target, entries[write], reason)) << reason;
    }
    // The two targets have the same audio and options apart from the tag, so a difference in any
    // of these values means that tag bytes were counted as audio.
    EXPECT_EQ(entries[1].m_totalSamples, entries[0].m_totalSamples);
    EXPECT_EQ(entries[1].m_bitRate, entries[0].m_bitRate);
    EXPECT_EQ(entries[1].m_sampleRate, entries[0].m_sampleRate);
    EXPECT_EQ(entries[1].m_channelInfo, entries[0].m_channelInfo);
    // The Info frame states the 3 s exactly; the estimate gives whole seconds.
    EXPECT_EQ(entries[1].m_totalSamples, 3u * 44100);
    EXPECT_EQ(MakeRowTexts(entries[1]).length, MakeRowTexts(entries[0]).length);
    // Makes sure the picture really is in the file. If it had been dropped, the two targets would
    // match without showing anything about large tags. A file that cannot be measured counts as 0
    // and fails.
    EXPECT_GT(GetFileSize(dir.File("out1.mp3")).value_or(0), 400000u);
  }
}

// MP3 and WAV sources to MP3 and WAV targets keep their whole tag: the
// ID3v2 tag of an MP3 target and the LIST/INFO chunk of a WAV target hold the
// source's fields, from every form of tag those sources carry.
TEST_F(TargetTagsTest, Mp3AndWavSourcesCarryTheirTagToMp3AndWavTargets) {
  struct Case {
    Form form;
    const char* composer;  // "" where the form cannot hold one
  };
  options.ID3TagOpt = TAG_KEEP;
  options.OGGID3TagOpt = TAG_KEEP;
  // Each form makes either an MP3 or a WAV source, and `mp3` below picks the converter pair to
  // match. Convert is of no use here, since it sends both kinds of source to Ogg.
  for (const Case c : {Case{Form::kId3v23, "Composer"}, Case{Form::kId3v1, ""},
                       Case{Form::kBoth, "Composer"}, Case{Form::kRiffInfo, ""},
                       Case{Form::kId3Chunk, "Composer"}}) {
    SCOPED_TRACE(FormName(c.form));
    const auto source = MakeSource(c.form);
    const bool mp3 = source.second == FMT_MP3;
    const std::string mp3Target = dir.File("out.mp3"), wavTarget = dir.File("out.wav");
    ASSERT_TRUE(mp3 ? ConvertMp3ToMp3(source.first, mp3Target, options, row)
                    : ConvertWavToMp3(source.first, mp3Target, options, row))
        << row.control.Reason();
    ASSERT_TRUE(mp3 ? ConvertMp3ToWav(source.first, wavTarget, options, row)
                    : ConvertWavToWav(source.first, wavTarget, options, row))
        << row.control.Reason();

    const auto id3v2 = ReadMp3Id3v2(mp3Target);
    ASSERT_TRUE(id3v2);
    EXPECT_EQ(id3v2->texts.at("TIT2"), "Title");
    EXPECT_EQ(id3v2->texts.at("TPE1"), "Artist");  // from the record in kBoth
    EXPECT_EQ(id3v2->texts.count("TCOM") ? id3v2->texts.at("TCOM") : "", c.composer);
    // The ID3v1 record at the end: the source's own record where it has one,
    // else made from the whole tag.
    const std::string mp3Bytes = ReadFileBytes(mp3Target);
    // Must stop the test for a shorter file, because the subtractions below would wrap around.
    ASSERT_GT(mp3Bytes.size(), 128u);
    EXPECT_EQ(mp3Bytes.substr(mp3Bytes.size() - 128, 3), "TAG");
    // 125 from the end is the record's start plus the 3 bytes of "TAG", where the title begins. In
    // the kBoth form the source's two tags disagree on the title, so "V1 Title" shows that the
    // record was copied and not rebuilt from the ID3v2 tag.
    EXPECT_EQ(std::string(mp3Bytes.c_str() + mp3Bytes.size() - 125),
              c.form == Form::kBoth ? "V1 Title" : "Title");

    const auto info = ReadWavTag(wavTarget);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->First("TITLE"), "Title");
    EXPECT_EQ(info->First("ARTIST"), "Artist");
    // The sources with an ID3v2 tag hold "3/12"; the INFO chunk gets the number without the total.
    EXPECT_EQ(info->First("TRACKNUMBER"), "3");
  }

  // Without WriteId3v2Tag an MP3 source's target keeps its record only.
  options.WriteId3v2Tag = 0;
  // A source with both tags shows that the option drops the ID3v2 tag alone: the record at the end
  // must stay, with its own title.
  const auto source = MakeSource(Form::kBoth);
  ASSERT_TRUE(ConvertMp3ToMp3(source.first, dir.File("bare.mp3"), options, row));
  EXPECT_FALSE(ReadMp3Id3v2(dir.File("bare.mp3")));
  const std::string bytes = ReadFileBytes(dir.File("bare.mp3"));
  EXPECT_EQ(std::string(bytes.c_str() + bytes.size() - 125), "V1 Title");
}

// What a source's tag says of its own encoding stays behind (its encoder and
// settings, iTunes' gapless counts); iTunes' loudness and gapless-album
// comments travel under their own names, apart from the real comment, which
// keeps its place; who encoded it stays.
TEST_F(TargetTagsTest, SourceEncodingStaysBehindPlayerCommentsKeepTheirNames) {
  options.ID3TagOpt = TAG_KEEP;
  options.OGGID3TagOpt = TAG_KEEP;
  // The leading space is part of the value. It must come back unchanged from each target, so
  // trimming on the way would fail the test.
  const std::string norm = " 00000A1B 00000B2C 0000C3D4 0000D4E5 00024CA8";
  const std::string source = dir.File("itunes.mp3");
  ASSERT_TRUE(WriteFileBytes(
      source, RenderId3v2(3, {{"COMM:iTunNORM", norm},
                              {"COMM:iTunSMPB", " 00000000 00000210 000007E8 0000000000002B11"},
                              {"COMM:iTunPGAP", "1"},
                              {"COMM", "Real note"},
                              {"TIT2", "Title"},
                              {"TSSE", "LAME 64bits version 3.100"},
                              {"TXXX:ENCODERSETTINGS", "-V 2"},
                              {"TENC", "Somebody"}}) +
                  Mp3Audio()));

  const std::string ogg = dir.File("out.ogg");
  ASSERT_TRUE(ConvertMp3ToOgg(source, ogg, options, row)) << row.control.Reason();
  const std::vector<std::string> comments = Comments(ogg);
  const auto map = CommentMap(comments);
  // Counted in the raw list, because CommentMap would fold several COMMENT entries into one and
  // hide an iTunes text written under that name.
  EXPECT_EQ(std::count_if(comments.begin(), comments.end(),
                          [](const std::string& c) { return c.rfind("COMMENT=", 0) == 0; }),
            1);
  EXPECT_EQ(map.count("COMMENT") ? map.at("COMMENT") : "", "Real note");
  EXPECT_EQ(map.count("ITUNNORM") ? map.at("ITUNNORM") : "", norm);
  EXPECT_EQ(map.count("ITUNPGAP") ? map.at("ITUNPGAP") : "", "1");
  EXPECT_EQ(map.count("ENCODEDBY") ? map.at("ENCODEDBY") : "", "Somebody");
  for (const char* gone : {"ITUNSMPB", "ENCODER", "ENCODERSETTINGS"}) EXPECT_EQ(map.count(gone), 0u) << gone;

  const std::string mp3 = dir.File("out.mp3");
  ASSERT_TRUE(ConvertMp3ToMp3(source, mp3, options, row)) << row.control.Reason();
  const auto id3v2 = ReadMp3Id3v2(mp3);
  ASSERT_TRUE(id3v2);
  // "(none)" for a missing frame keeps it distinct from a frame that is there with an empty text.
  const auto text = [&](const char* id) {
    return id3v2->texts.count(id) ? id3v2->texts.at(id) : std::string("(none)");
  };
  EXPECT_EQ(text("COMM"), "Real note");
  EXPECT_EQ(text("COMM:iTunNORM"), norm);
  EXPECT_EQ(text("COMM:iTunPGAP"), "1");
  EXPECT_EQ(text("TENC"), "Somebody");
  EXPECT_EQ(text("COMM:iTunSMPB"), "(none)");
  EXPECT_EQ(text("TSSE"), "(none)");
  // User texts are kept in a map of their own, so looking in `texts` alone would miss this one.
  EXPECT_EQ(id3v2->userTexts.count("ENCODERSETTINGS"), 0u);

  const std::string wav = dir.File("out.wav");
  ASSERT_TRUE(ConvertMp3ToWav(source, wav, options, row)) << row.control.Reason();
  const auto info = ReadWavTag(wav);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->First("COMMENT"), "Real note");
  EXPECT_EQ(info->First("ENCODEDBY"), "Somebody");
  EXPECT_FALSE(info->Has("ENCODER"));

  // FLAC keeps the tag by the rules of Ogg targets.
  options.FLACID3TagOpt = TAG_KEEP;
  const std::string flac = dir.File("out.flac");
  // The extra parentheses are needed: the comma between the template arguments would otherwise
  // split the macro's argument in two.
  ASSERT_TRUE((ConvertPairOf<FMT_MP3, FMT_FLAC>(source, flac, options, row)))
      << row.control.Reason();
  // The FLAC file is read back through the format registry's reader, whose ReadTag gives the tag
  // as a TagSet, with no need for a FLAC-specific helper.
  const std::unique_ptr<AudioReader> reader = FormatOf(FMT_FLAC)->makeReader();
  ASSERT_TRUE(reader->OpenSource(flac));
  const std::optional<TagSet> kept = reader->ReadTag().whole;
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->First("COMMENT"), "Real note");
  EXPECT_EQ(kept->First("ITUNNORM"), norm);
  EXPECT_EQ(kept->First("ENCODEDBY"), "Somebody");
  for (const char* gone : {"ITUNSMPB", "ENCODER", "ENCODERSETTINGS"})
    EXPECT_FALSE(kept->Has(gone)) << gone;
}

// A Vorbis DESCRIPTION is the comment of the forms with one comment field:
// ID3v2 COMM, the ID3v1 comment, INFO ICMT, and back to COMMENT from them;
// Vorbis comments keep it as it is. A COMMENT beside it stays the comment.
TEST_F(TargetTagsTest, DescriptionIsTheComment) {
  options.ID3TagOpt = TAG_KEEP;
  options.OGGID3TagOpt = TAG_KEEP;
  // ENCODER describes how the source was made, so it must be missing from the targets even when
  // they otherwise keep the tag.
  const std::string source =
      MakeOgg("desc.ogg", {"TITLE=Title", "DESCRIPTION=Described", "ENCODER=an encoder"});

  const std::string mp3 = dir.File("out.mp3");
  ASSERT_TRUE(ConvertOggToMp3(source, mp3, options, row)) << row.control.Reason();
  const auto id3v2 = ReadMp3Id3v2(mp3);
  ASSERT_TRUE(id3v2);
  EXPECT_EQ(id3v2->texts.count("COMM") ? id3v2->texts.at("COMM") : "", "Described");
  // The text has moved to COMM; a second copy as a user text would bring it back twice.
  EXPECT_EQ(id3v2->userTexts.count("DESCRIPTION"), 0u);
  EXPECT_EQ(id3v2->texts.count("TSSE"), 0u);
  const std::string bytes = ReadFileBytes(mp3);
  ASSERT_GT(bytes.size(), 128u);
  EXPECT_EQ(std::string(bytes.c_str() + bytes.size() - 128 + Id3v1Record::kComment), "Described");

  const std::string wav = dir.File("out.wav");
  ASSERT_TRUE(ConvertOggToWav(source, wav, options, row)) << row.control.Reason();
  const auto info = ReadWavTag(wav);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->First("COMMENT"), "Described");

  const std::string ogg = dir.File("out.ogg");
  ASSERT_TRUE(ConvertOggToOgg(source, ogg, options, row)) << row.control.Reason();
  auto map = CommentMap(Comments(ogg));
  // Between Vorbis comments no renaming is needed, so the name stays DESCRIPTION and no COMMENT is
  // added beside it.
  EXPECT_EQ(map.count("DESCRIPTION") ? map.at("DESCRIPTION") : "", "Described");
  EXPECT_EQ(map.count("COMMENT"), 0u);
  EXPECT_EQ(map.count("ENCODER"), 0u);

  // And back: the MP3 and WAV targets' comment is an Ogg target's COMMENT.
  for (const auto& [from, convert] :
       {std::pair{mp3, ConvertMp3ToOgg}, std::pair{wav, ConvertWavToOgg}}) {
    // Both sources use the same target in turn, each conversion replacing the last. The two
    // converters need the same signature, since the list's element type is deduced from both
    // pairs.
    const std::string back = dir.File("back.ogg");
    ASSERT_TRUE(convert(from, back, options, row)) << row.control.Reason();
    map = CommentMap(Comments(back));
    EXPECT_EQ(map.count("COMMENT") ? map.at("COMMENT") : "", "Described") << from;
  }

  // Beside a COMMENT the description stays a field of its own.
  const std::string both = MakeOgg("both.ogg", {"COMMENT=Note", "DESCRIPTION=Described"});
  // This overwrites out.mp3, which the loop above reads as a source, so this part has to come
  // after it.
  ASSERT_TRUE(ConvertOggToMp3(both, mp3, options, row)) << row.control.Reason();
  const auto tag = ReadMp3Id3v2(mp3);
  ASSERT_TRUE(tag);
  // With a COMMENT present it takes the one comment frame, and the description becomes a user text
  // under its own name.
  EXPECT_EQ(tag->texts.count("COMM") ? tag->texts.at("COMM") : "", "Note");
  EXPECT_EQ(tag->userTexts.count("DESCRIPTION") ? tag->userTexts.at("DESCRIPTION") : "",
            "Described");
}

// WAV targets: LIST/INFO after the data with Keep and Add, and every
// reader still reads the audio as before.
TEST_F(TargetTagsTest, WavTargetGetsInfoAfterTheData) {
  const std::string src = MakeOgg("src.ogg", {"TITLE=Wav Title", "ARTIST=Wav Artist",
                                              "TRACKNUMBER=4/10", "GENRE=Rock"});
  // A null `title` means that no tag is expected, and `track` is then not looked at.
  struct Case { std::int32_t choice; const char* title; const char* track; };
  for (const Case c : {Case{TAG_KEEP, "Wav Title", "4"}, Case{TAG_ADD, "Stored", "5"},
                       Case{TAG_NONE, nullptr, nullptr}}) {
    SCOPED_TRACE(c.choice);
    // WAV targets follow the option and the stored tag of Ogg targets, so "Stored" and track 5
    // come from OGGID3Tag.
    options.OGGID3TagOpt = c.choice;
    const std::string target = dir.File("out.wav");
    ASSERT_TRUE(ConvertOggToWav(src, target, options, row));
    const std::string bytes = ReadFileBytes(target);
    // The size is little-endian at bytes 4 to 7. Each byte is made unsigned first, as a negative
    // char would spread its sign over the higher bytes.
    const std::uint32_t riffSize = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[4])) |
                                   static_cast<unsigned char>(bytes[5]) << 8 |
                                   static_cast<unsigned char>(bytes[6]) << 16 |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[7])) << 24;
    // The RIFF size leaves out the 8 bytes of "RIFF" and the size field itself. It must cover the
    // LIST chunk, so it has to be right after the tag is written as well.
    EXPECT_EQ(riffSize, bytes.size() - 8);
    CWavReader reader;
    ASSERT_TRUE(reader.Open(target));
    // The same 4410 frames with and without a tag: the bytes of the LIST chunk must not be taken
    // for samples.
    EXPECT_EQ(reader.m_totalSamples, 4410u);
    const auto tags = ReadWavTag(target);
    if (!c.title) {
      EXPECT_FALSE(tags);
      // No tag means no chunk at all, not an empty LIST.
      EXPECT_EQ(bytes.find("LIST"), std::string::npos);
      continue;
    }
    ASSERT_TRUE(tags);
    // The check on `tags` has to come first: find gives npos, the largest value, for a missing
    // LIST, and that would satisfy this comparison.
    EXPECT_GT(bytes.find("LIST"), bytes.find("data"));
    EXPECT_EQ(tags->First("TITLE"), c.title);
    EXPECT_EQ(tags->First("TRACKNUMBER"), c.track);
  }
}

}  // namespace
}  // namespace tarnwick
