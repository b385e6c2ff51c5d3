/*
 * Checks how conversion options travel between a ConvOptions record, the [Options] section of a
 * store file and single name-and-value settings. Most tests save or hand-write a store in a
 * temporary folder, load it into a record and compare the whole record, so a stray change to
 * another field also fails. Loading repairs or skips bad values and adds a note for each, while
 * setting by name refuses them with an error text. The first-run marker shares the section with
 * the options, and its tests check that neither disturbs the other.
 */
#include "options/options_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fault_child.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// A store in a fresh folder of its own.
class OptionsStoreTest : public ::testing::Test {
 protected:
  // The [Options] values as "Name=value" lines, in file order.
  std::vector<std::string> StoredLines() const {
    // EXPECT is used because ASSERT macros return without a value and so cannot stand in a
    // function that returns a vector.
    std::vector<StoreEntry> entries;
    EXPECT_TRUE(m_store.ReadSection(kOptionsSection, entries));
    std::vector<std::string> lines;
    for (const auto& e : entries) lines.push_back(e.name + "=" + e.value);
    return lines;
  }
  void WriteStore(const std::string& body) {
    ASSERT_TRUE(WriteFileBytes(m_store.FilePath(), "[Options]\n" + body));
  }
  std::vector<std::string> FilesInFolder() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code passed in, a folder that cannot be opened gives an empty list instead of
    // an exception. The order of the names is unspecified, so callers compare only with no name or
    // a single one.
    for (const auto& e : std::filesystem::directory_iterator(m_dir.path(), ec)) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

  // Must stay above m_store: members are initialised in the order they are declared, and the
  // store's initialiser reads this folder's path.
  TempDir m_dir;
  RegistryStore m_store{m_dir.path()};
};

// Every stored field away from its default, within its allowed values.
ConvOptions Changed() {
  ConvOptions o;
  o.Folder = "/home/me/Music/";
  o.AutoDestMP3EncodingParam = 0;
  o.MP3BitRate = 192;
  o.MP3SampleRate = 32000;
  o.MP3ChannelMode = 3;
  o.AutoDestOGGEncodingParam = 0;
  o.OGGBitRate = 96000;
  o.OGGSampleRate = 22050;
  o.OGGChannels = 1;
  o.AmplifyOGG = 1;
  o.AmplifyOGGCoeff = 3000;
  o.WriteMp3InfoFrame = 0;
  o.WriteId3v2Tag = 0;
  o.ConvertAllPairs = 0;
  o.MixSurroundDown = 0;
  o.OGGID3TagOpt = TAG_ADD;
  o.OGGID3Tag.nameAsFileName = 0;
  // Quotes and a comma are part of the tag record's own syntax, so this title reads back whole
  // only if the quoting works.
  std::strcpy(o.OGGID3Tag.title, "Ogg \"title\", too");
  std::strcpy(o.OGGID3Tag.year, "2024");
  o.OGGID3Tag.genre = 144;
  o.OGGID3Tag.hasTrack = 1;
  o.OGGID3Tag.track = 7;
  o.AutoDestWAVEncodingParam = 0;
  o.WAVSampleRate = 8000;
  o.WAVChannelNum = 1;
  o.WAVBitsPerSample = 8;
  o.DestOutputFolderOpt = DEST_SPECIFIED_FOLDER;
  // A leading blank, inner quotes and a closing backslash each need quoting or escaping in the
  // file, which makes this the hardest text for the round trip.
  o.DestSpecifiedFolder = " /srv/out \"new\"\\";
  o.CreateDirs = 1;
  o.TargetExistsOpt = TARGET_SKIP;
  o.ID3TagOpt = TAG_NONE;
  // These two bytes are one UTF-8 letter; the file test expects them unescaped.
  std::strcpy(o.ID3Tag.artist, "Caf\xC3\xA9");
  std::strcpy(o.ID3Tag.comment, "MP3 comment");
  o.AmplifyMP3 = 1;
  o.AmplifyMP3Coeff = 10;
  o.AmplifyWAV = 1;
  o.AmplifyWAVCoeff = 250;
  o.BrowseOutputFolder = 0;
  o.SimultaneousConversions = 3;
  o.OutputNamePattern = "<artist>/<album>/<track> - <title> \xC3\xA9";
  o.FLACCompressionLevel = 8;
  o.FLACBitsPerSample = 24;
  o.AutoDestFLACEncodingParam = 0;
  o.FLACSampleRate = 96000;
  o.FLACChannels = 1;
  o.AmplifyFLAC = 1;
  o.AmplifyFLACCoeff = 40;
  o.FLACID3TagOpt = TAG_ADD;
  std::strcpy(o.FLACID3Tag.album, "FLAC album");
  o.FLACVerify = 1;
  o.AutoDestOpusEncodingParam = 0;
  o.OpusBitRate = 510;
  o.OpusBitRateMode = 1;
  o.OpusChannels = 1;
  o.OpusTagOpt = TAG_ADD;
  std::strcpy(o.OpusTag.album, "Opus album");
  o.AmplifyOpus = 1;
  o.AmplifyOpusCoeff = 150;
  o.Loudness = 2;
  // The one negative number in the record, so the sign is covered as well.
  o.LoudnessTarget = -23;
  o.LoudnessAlbum = 1;
  return o;
}

TEST_F(OptionsStoreTest, NoStoreLeavesTheDefaults) {
  ConvOptions o;
  std::vector<std::string> notes;
  // A missing file has its own result code and adds no note, which lets a caller tell it from a
  // file that exists but cannot be read.
  EXPECT_EQ(LoadOptions(o, m_store, &notes).code, StoreResult::Missing);
  EXPECT_EQ(o, ConvOptions());
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(FilesInFolder().empty());  // a load never writes
}

TEST_F(OptionsStoreTest, EveryValueReadsBackAsSaved) {
  ConvOptions saved = Changed();
  // Given a value other than its default so that the comparison below would notice if it were
  // stored after all.
  saved.LastOptionsPage = 3;
  ASSERT_TRUE(SaveOptions(saved, m_store, SAVE_FOLDER | SAVE_OPTIONS));

  ConvOptions loaded;
  std::vector<std::string> notes;
  EXPECT_TRUE(LoadOptions(loaded, m_store, &notes));
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(notes.empty()) << notes.front();
  ConvOptions expected = saved;
  expected.LastOptionsPage = 0;  // not stored
  EXPECT_EQ(loaded, expected);
}

// The file a person reads: one line per value, in store order.
TEST_F(OptionsStoreTest, FileHoldsOneReadableLinePerValue) {
  ASSERT_TRUE(SaveOptions(Changed(), m_store, SAVE_FOLDER | SAVE_OPTIONS));
  EXPECT_EQ(m_store.FilePath(), m_dir.File("Tarnwick.conf"));
  const std::vector<std::string> expected = {
      "Folder=/home/me/Music/",
      "DestOutputFolderOpt=399",
      "DestSpecifiedFolder=\" /srv/out \\\"new\\\"\\\\\"",
      "CreateDirs=1",
      "BrowseOutputFolder=0",
      "TargetExistsOpt=33",
      "AutoDestMP3EncodingParam=0",
      "MP3BitRate=192",
      "MP3SampleRate=32000",
      "MP3ChannelMode=3",
      "ID3TagOpt=2",
      "ID3Tag=nameAsFileName:1, title:\"\", artist:\"Caf\xC3\xA9\", album:\"\", year:\"\", "
      "genre:255, comment:\"MP3 comment\", hasTrack:0, track:0",
      "AmplifyMP3=1",
      "AmplifyMP3Coeff=10",
      "AutoDestWAVEncodingParam=0",
      "WAVBitsPerSample=8",
      "WAVSampleRate=8000",
      "WAVChannelNum=1",
      "AmplifyWAV=1",
      "AmplifyWAVCoeff=250",
      "AutoDestOGGEncodingParam=0",
      "OGGBitRate=96000",
      "OGGSampleRate=22050",
      "OGGChannels=1",
      "OGGID3TagOpt=0",
      "OGGID3Tag=nameAsFileName:0, title:\"Ogg \\\"title\\\", too\", artist:\"\", album:\"\", "
      "year:\"2024\", genre:144, comment:\"\", hasTrack:1, track:7",
      "AmplifyOGG=1",
      "AmplifyOGGCoeff=3000",
      "SimultaneousConversions=3",
      "WriteMp3InfoFrame=0",
      "WriteId3v2Tag=0",
      "ConvertAllPairs=0",
      "MixSurroundDown=0",
      "OutputNamePattern=<artist>/<album>/<track> - <title> \xC3\xA9",
      "AutoDestOpusEncodingParam=0",
      "OpusBitRate=510",
      "OpusBitRateMode=1",
      "OpusChannels=1",
      "OpusTagOpt=0",
      "OpusTag=nameAsFileName:1, title:\"\", artist:\"\", album:\"Opus album\", year:\"\", "
      "genre:255, comment:\"\", hasTrack:0, track:0",
      "AmplifyOpus=1",
      "AmplifyOpusCoeff=150",
      "FLACCompressionLevel=8",
      "FLACBitsPerSample=24",
      "AutoDestFLACEncodingParam=0",
      "FLACSampleRate=96000",
      "FLACChannels=1",
      "AmplifyFLAC=1",
      "AmplifyFLACCoeff=40",
      "FLACID3TagOpt=0",
      "FLACID3Tag=nameAsFileName:1, title:\"\", artist:\"\", album:\"FLAC album\", year:\"\", "
      "genre:255, comment:\"\", hasTrack:0, track:0",
      "FLACVerify=1",
      "Loudness=2",
      "LoudnessTarget=-23",
      "LoudnessAlbum=1",
  };
  // The vectors compare element by element, so a moved line fails just as a changed value does.
  EXPECT_EQ(StoredLines(), expected);
}

TEST_F(OptionsStoreTest, NamesFollowTheStoreOrder) {
  const std::vector<std::string> names = StoredOptionNames();
  // AddFilesFolder appears here after OutputNamePattern, although the file written from Changed()
  // has no line for it: that record does not set it. A new stored option needs an entry in this
  // list and a line in the file test above.
  const std::vector<std::string> expected = {
      "Folder",
      "DestOutputFolderOpt",
      "DestSpecifiedFolder",
      "CreateDirs",
      "BrowseOutputFolder",
      "TargetExistsOpt",
      "AutoDestMP3EncodingParam",
      "MP3BitRate",
      "MP3SampleRate",
      "MP3ChannelMode",
      "ID3TagOpt",
      "ID3Tag",
      "AmplifyMP3",
      "AmplifyMP3Coeff",
      "AutoDestWAVEncodingParam",
      "WAVBitsPerSample",
      "WAVSampleRate",
      "WAVChannelNum",
      "AmplifyWAV",
      "AmplifyWAVCoeff",
      "AutoDestOGGEncodingParam",
      "OGGBitRate",
      "OGGSampleRate",
      "OGGChannels",
      "OGGID3TagOpt",
      "OGGID3Tag",
      "AmplifyOGG",
      "AmplifyOGGCoeff",
      "SimultaneousConversions",
      "WriteMp3InfoFrame",
      "WriteId3v2Tag",
      "ConvertAllPairs",
      "MixSurroundDown",
      "OutputNamePattern",
      "AddFilesFolder",
      "AutoDestOpusEncodingParam",
      "OpusBitRate",
      "OpusBitRateMode",
      "OpusChannels",
      "OpusTagOpt",
      "OpusTag",
      "AmplifyOpus",
      "AmplifyOpusCoeff",
      "FLACCompressionLevel",
      "FLACBitsPerSample",
      "AutoDestFLACEncodingParam",
      "FLACSampleRate",
      "FLACChannels",
      "AmplifyFLAC",
      "AmplifyFLACCoeff",
      "FLACID3TagOpt",
      "FLACID3Tag",
      "FLACVerify",
      "Loudness",
      "LoudnessTarget",
      "LoudnessAlbum",
  };
  EXPECT_EQ(names, expected);
}

// One stored number, what it loads as, and whether the load reports it.
struct StoredNumber {
  // The whole text of the line, name and value, because the expected note repeats it unchanged.
  const char* line;
  // A pointer to the member that the line should set, so one test body can serve every row
  // whatever the field.
  std::int32_t ConvOptions::*field;
  // The value after any repair, which for a reported row differs from the one in the line.
  std::int32_t loaded;
  bool reported;
};

// Runs one test per table row. It has no fixture members, so the test body makes its own folder
// and store.
class StoredNumberTest : public ::testing::TestWithParam<StoredNumber> {};

// Writes a store with a single line, loads it, and compares with a default record in which only
// the named field is set. The record must match even when the value was repaired, since a bad
// number does not make the load fail.
TEST_P(StoredNumberTest, LoadsWithinItsAllowedValues) {
  const StoredNumber& c = GetParam();
  TempDir dir;
  RegistryStore store(dir.path());
  ASSERT_TRUE(WriteFileBytes(store.FilePath(), std::string("[Options]\n") + c.line + "\n"));
  ConvOptions o;
  std::vector<std::string> notes;
  EXPECT_TRUE(LoadOptions(o, store, &notes));
  ConvOptions expected;
  // Sets the one field that the row points to; everything else must still hold its default.
  expected.*c.field = c.loaded;
  EXPECT_EQ(o, expected);
  // Stops here on a mismatch, because the checks below index the first note.
  ASSERT_EQ(notes.size(), c.reported ? 1u : 0u);
  if (c.reported) {
    // "<file>:2: <line> is not <allowed values>; using <value>"
    EXPECT_EQ(notes[0].rfind(store.FilePath() + ":2: " + c.line + " is not ", 0), 0u) << notes[0];
    // For AmplifyMP3Coeff=3001 the note must contain "; using 3000", the value that was really
    // loaded.
    EXPECT_NE(notes[0].find("; using " + std::to_string(c.loaded)), std::string::npos) << notes[0];
  }
}

// Two kinds of repair are covered. Coefficients and job counts move to the nearest limit: 9
// becomes 10, 3001 becomes 3000, 100000 jobs become 256 and -1 becomes 0. Values chosen from a
// list fall back to the default instead, so a bit rate of 100 loads as 128, not as the
// neighbouring 96 or 112. A number too large for 32 bits is still treated as a number and limited
// to 3000. Names match in any letter case, and a leading plus sign is accepted.
INSTANTIATE_TEST_SUITE_P(
    Values, StoredNumberTest,
    ::testing::Values(
        // Within their lists and ranges: taken as they are.
        StoredNumber{"MP3ChannelMode=3", &ConvOptions::MP3ChannelMode, 3, false},
        StoredNumber{"MP3ChannelMode=0", &ConvOptions::MP3ChannelMode, 0, false},
        StoredNumber{"AmplifyMP3Coeff=10", &ConvOptions::AmplifyMP3Coeff, 10, false},
        StoredNumber{"AmplifyMP3Coeff=3000", &ConvOptions::AmplifyMP3Coeff, 3000, false},
        StoredNumber{"OGGChannels=1", &ConvOptions::OGGChannels, 1, false},
        StoredNumber{"SimultaneousConversions=4", &ConvOptions::SimultaneousConversions, 4, false},
        StoredNumber{"WAVSampleRate=96000", &ConvOptions::WAVSampleRate, 96000, false},
        StoredNumber{"WAVBitsPerSample=8", &ConvOptions::WAVBitsPerSample, 8, false},
        StoredNumber{"OGGBitRate=+480000", &ConvOptions::OGGBitRate, 480000, false},
        StoredNumber{"WriteId3v2Tag=0", &ConvOptions::WriteId3v2Tag, 0, false},
        StoredNumber{"targetexistsopt=22", &ConvOptions::TargetExistsOpt, 22, false},
        // The load rules: channel modes and counts, coefficients, jobs.
        StoredNumber{"MP3ChannelMode=2", &ConvOptions::MP3ChannelMode, 1, true},
        StoredNumber{"MP3ChannelMode=-1", &ConvOptions::MP3ChannelMode, 1, true},
        StoredNumber{"AmplifyMP3Coeff=0", &ConvOptions::AmplifyMP3Coeff, 10, true},
        StoredNumber{"AmplifyMP3Coeff=9", &ConvOptions::AmplifyMP3Coeff, 10, true},
        StoredNumber{"AmplifyMP3Coeff=3001", &ConvOptions::AmplifyMP3Coeff, 3000, true},
        StoredNumber{"AmplifyWAVCoeff=-2147483648", &ConvOptions::AmplifyWAVCoeff, 10, true},
        StoredNumber{"AmplifyOGGCoeff=99999999999", &ConvOptions::AmplifyOGGCoeff, 3000, true},
        StoredNumber{"OGGChannels=0", &ConvOptions::OGGChannels, 2, true},
        StoredNumber{"WAVChannelNum=3", &ConvOptions::WAVChannelNum, 2, true},
        StoredNumber{"SimultaneousConversions=100000", &ConvOptions::SimultaneousConversions, 256,
                     true},
        StoredNumber{"SimultaneousConversions=-1", &ConvOptions::SimultaneousConversions, 0, true},
        // Every other value outside its list: its default.
        StoredNumber{"WAVSampleRate=2147483647", &ConvOptions::WAVSampleRate, 44100, true},
        StoredNumber{"WAVSampleRate=0", &ConvOptions::WAVSampleRate, 44100, true},
        StoredNumber{"WAVBitsPerSample=24", &ConvOptions::WAVBitsPerSample, 24, false},
        StoredNumber{"WAVBitsPerSample=12", &ConvOptions::WAVBitsPerSample, 16, true},
        StoredNumber{"MP3BitRate=100", &ConvOptions::MP3BitRate, 128, true},
        StoredNumber{"MP3SampleRate=7000", &ConvOptions::MP3SampleRate, 44100, true},
        StoredNumber{"OGGBitRate=128500", &ConvOptions::OGGBitRate, 128000, true},
        StoredNumber{"OGGSampleRate=96000", &ConvOptions::OGGSampleRate, 44100, true},
        StoredNumber{"TargetExistsOpt=5", &ConvOptions::TargetExistsOpt, TARGET_AUTO_RENAME, true},
        StoredNumber{"DestOutputFolderOpt=7", &ConvOptions::DestOutputFolderOpt,
                     DEST_SAME_AS_SOURCE, true},
        StoredNumber{"ID3TagOpt=9", &ConvOptions::ID3TagOpt, TAG_KEEP, true},
        StoredNumber{"CreateDirs=2", &ConvOptions::CreateDirs, 0, true},
        StoredNumber{"BrowseOutputFolder=-1", &ConvOptions::BrowseOutputFolder, 1, true},
        // Opus: 6 to 510 kbps, three managements, one or two channels.
        StoredNumber{"OpusBitRate=6", &ConvOptions::OpusBitRate, 6, false},
        StoredNumber{"OpusBitRate=5", &ConvOptions::OpusBitRate, 128, true},
        StoredNumber{"OpusBitRate=511", &ConvOptions::OpusBitRate, 128, true},
        StoredNumber{"OpusBitRateMode=2", &ConvOptions::OpusBitRateMode, 2, false},
        StoredNumber{"OpusBitRateMode=3", &ConvOptions::OpusBitRateMode, 0, true},
        StoredNumber{"OpusChannels=3", &ConvOptions::OpusChannels, 2, true},
        StoredNumber{"AmplifyOpusCoeff=5000", &ConvOptions::AmplifyOpusCoeff, 3000, true},
        // Loudness: three choices, four target loudnesses.
        StoredNumber{"Loudness=3", &ConvOptions::Loudness, 0, true},
        StoredNumber{"LoudnessTarget=-14", &ConvOptions::LoudnessTarget, -14, false},
        StoredNumber{"LoudnessTarget=-20", &ConvOptions::LoudnessTarget, -18, true}));

// A line that does not hold a value of its option is reported with its
// number and skipped; every other value of the store is kept.
TEST_F(OptionsStoreTest, OneBadLineKeepsEveryOtherValue) {
  // Three of the nine lines are good (2, 8 and 9) and stand among the bad ones, so a load that
  // stopped at the first error would lose the later two.
  WriteStore(
      "MP3BitRate=192\n"                 // 2
      "MP3SampleRate=fast\n"             // 3
      "Folder=\"/unclosed\n"             // 4
      "this line is damaged\n"           // 5
      "ID3Tag=title:Unquoted\n"          // 6
      "NoSuchOption=1\n"                 // 7
      "TargetExistsOpt=22\n"             // 8
      "DestSpecifiedFolder=/srv/out/\n"  // 9
      "AmplifyWAVCoeff=12.5\n");         // 10
  ConvOptions o;
  std::vector<std::string> notes;
  EXPECT_TRUE(LoadOptions(o, m_store, &notes));
  ConvOptions expected;
  expected.MP3BitRate = 192;
  expected.TargetExistsOpt = TARGET_OVERWRITE;
  expected.DestSpecifiedFolder = "/srv/out/";
  EXPECT_EQ(o, expected);

  const std::string file = m_store.FilePath();
  // Must be an ASSERT: the loop below runs over the notes and uses the same index in an array of
  // six prefixes.
  ASSERT_EQ(notes.size(), 6u);
  const char* lines[] = {":3: MP3SampleRate",
                         ":4: Folder",
                         ":5: ",
                         ":6: ID3Tag",
                         ":7: there is no option \"NoSuchOption\"",
                         ":10: AmplifyWAVCoeff"};
  for (std::size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(notes[i].rfind(file + lines[i], 0), 0u) << notes[i];
    EXPECT_NE(notes[i].find("; the line is skipped"), std::string::npos) << notes[i];
  }

  // Saving the options again keeps what the user had, and only the lines
  // of the saved values change.
  o.AmplifyMP3 = 1;
  // Folder is not part of this selection, so its unclosed line must survive the save unchanged.
  ASSERT_TRUE(SaveOptions(o, m_store, SAVE_OPTIONS));
  ConvOptions reloaded;
  LoadOptions(reloaded, m_store);
  EXPECT_EQ(reloaded.MP3BitRate, 192);
  EXPECT_EQ(reloaded.TargetExistsOpt, TARGET_OVERWRITE);
  EXPECT_EQ(reloaded.DestSpecifiedFolder, "/srv/out/");
  EXPECT_EQ(reloaded.AmplifyMP3, 1);
  // Reads the raw bytes, since a damaged line is not a name and value and could not be checked
  // through the options.
  const std::string after = ReadFileBytes(file);
  EXPECT_NE(after.find("Folder=\"/unclosed\n"), std::string::npos);  // Folder is not saved
  EXPECT_NE(after.find("this line is damaged\n"), std::string::npos);
  EXPECT_NE(after.find("NoSuchOption=1\n"), std::string::npos);
}

TEST_F(OptionsStoreTest, TextsOutsideWhatTheyMayHoldAreReplaced) {
  // The folder text is one byte over the limit of 4095. The doubled backslash puts the four
  // characters \x00 into the file, which stand for a NUL only once the quoted text is decoded.
  WriteStore("Folder=" + std::string(4096, 'f') + "\nDestSpecifiedFolder=\"a\\x00b\"\n");
  ConvOptions o;
  // Starts away from the default to show that a text which is not allowed is replaced by the
  // default, not merely skipped; otherwise "/before/" would remain.
  o.Folder = "/before/";
  std::vector<std::string> notes;
  EXPECT_TRUE(LoadOptions(o, m_store, &notes));
  EXPECT_EQ(o, ConvOptions());
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_NE(notes[0].find("at most 4095 bytes"), std::string::npos) << notes[0];
  EXPECT_NE(notes[1].find("NUL"), std::string::npos) << notes[1];

  // 4095 bytes, a name that is not UTF-8 and blanks at both ends are kept.
  ConvOptions saved;
  // Exactly at the limit, the longest text that is still kept.
  saved.Folder = std::string(4095, 'f');
  // The byte E9 on its own is not valid UTF-8. The blank and tab at the end would be lost if the
  // value were written without quotes and trimmed.
  saved.DestSpecifiedFolder = " /caf\xE9 \t";
  ASSERT_TRUE(SaveOptions(saved, m_store, SAVE_FOLDER | SAVE_OPTIONS));
  ConvOptions loaded;
  // Emptied so that the check below sees only the notes of the second load.
  notes.clear();
  EXPECT_TRUE(LoadOptions(loaded, m_store, &notes));
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(loaded, saved);
}

TEST_F(OptionsStoreTest, LaterLineOfAValueCountsAndAFileThatCannotBeReadIsSaid) {
  // Both rates are allowed values, so only their order can decide which one counts.
  WriteStore("MP3BitRate=64\nMP3BitRate=256\n");
  ConvOptions o;
  LoadOptions(o, m_store);
  EXPECT_EQ(o.MP3BitRate, 256);

  TempDir dir;
  RegistryStore blocked(dir.path());
  std::filesystem::create_directories(blocked.FilePath());  // a folder in the file's place
  // Starts from changed values, so a load that reset the record before failing to read would be
  // noticed.
  ConvOptions kept = Changed();
  std::vector<std::string> notes;
  // A folder at the file's path counts as unreadable, not as missing, and gives one note that
  // names the path.
  EXPECT_EQ(LoadOptions(kept, blocked, &notes).code, StoreResult::Unreadable);
  EXPECT_EQ(kept, Changed());
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find(blocked.FilePath()), std::string::npos) << notes[0];
}

TEST_F(OptionsStoreTest, SelectorChoosesWhatIsWritten) {
  const ConvOptions o = Changed();
  // An empty selection has its own result and must not even create the file.
  const StoreStatus nothing = SaveOptions(o, m_store, 0);
  EXPECT_EQ(nothing.code, StoreResult::NothingToWrite);
  EXPECT_TRUE(FilesInFolder().empty());

  EXPECT_TRUE(SaveOptions(o, m_store, SAVE_FOLDER));
  EXPECT_EQ(StoredLines(), std::vector<std::string>{"Folder=/home/me/Music/"});

  TempDir other;
  // A second store is needed because the first already holds a Folder line, which a save of the
  // options alone would leave in place.
  RegistryStore optionsOnly(other.path());
  EXPECT_TRUE(SaveOptions(o, optionsOnly, SAVE_OPTIONS));
  std::vector<StoreEntry> entries;
  ASSERT_TRUE(optionsOnly.ReadSection(kOptionsSection, entries));
  // Tied to the list of names, so the count follows when an option is added.
  EXPECT_EQ(entries.size(), StoredOptionNames().size() - 2);  // all but the two folders
  for (const auto& e : entries) {
    EXPECT_NE(e.name, "Folder");
    EXPECT_NE(e.name, "AddFilesFolder");
    // The marker is written by CheckFirstRun, not by a save of the options.
    EXPECT_NE(e.name, "FirstRun");
  }
  ConvOptions loaded;
  LoadOptions(loaded, optionsOnly);
  // Without a Folder line the field keeps its default, the empty text.
  EXPECT_EQ(loaded.Folder, "");
  EXPECT_EQ(loaded.MP3BitRate, 192);
}

TEST_F(OptionsStoreTest, FolderSaveKeepsTheOtherValues) {
  ConvOptions o = Changed();
  ASSERT_TRUE(SaveOptions(o, m_store, SAVE_OPTIONS));
  o.Folder = "/new/";
  // Changed only in memory: the file must still say 192 after the folder save.
  o.MP3BitRate = 8;  // not saved with SAVE_FOLDER
  ASSERT_TRUE(SaveOptions(o, m_store, SAVE_FOLDER));
  ConvOptions loaded;
  LoadOptions(loaded, m_store);
  EXPECT_EQ(loaded.Folder, "/new/");
  EXPECT_EQ(loaded.MP3BitRate, 192);
}

TEST_F(OptionsStoreTest, SaveThatCannotWriteSaysWhy) {
  ASSERT_TRUE(WriteFileBytes(m_dir.File("file"), "x"));
  // The parent of this store's folder is a plain file, so the folder cannot be created and the
  // write fails.
  RegistryStore underAFile(m_dir.File("file/store"));
  const StoreStatus status = SaveOptions(Changed(), underAFile, SAVE_OPTIONS);
  EXPECT_EQ(status.code, StoreResult::WriteFailed);
  EXPECT_NE(status.reason.find(m_dir.File("file/store")), std::string::npos) << status.reason;
  EXPECT_EQ(ReadFileBytes(m_dir.File("file")), "x");

  RegistryStore blocked(m_dir.File("blocked"));
  std::filesystem::create_directories(blocked.FilePath());
  // A save keeps the other lines of an existing file and so has to read it first. With a folder in
  // the file's place that step fails, which gives Unreadable and not WriteFailed.
  EXPECT_EQ(SaveOptions(Changed(), blocked, SAVE_OPTIONS).code, StoreResult::Unreadable);
}

TEST_F(OptionsStoreTest, SaveIntoAReadOnlyFolderSaysWhyAndChangesNothing) {
  // The store gets a subfolder of its own, so write permission can be taken from that folder
  // alone.
  RegistryStore store(m_dir.File("store"));
  ASSERT_TRUE(SaveOptions(Changed(), store, SAVE_FOLDER | SAVE_OPTIONS));
  const std::string before = ReadFileBytes(store.FilePath());
  ASSERT_TRUE(test::HandToUnprivileged(m_dir.path()));
  // Mode 0555 lets the folder be listed and entered but nothing be created in it. The mode must be
  // set after the first save, which still has to write there.
  ASSERT_EQ(::chmod(store.Folder().c_str(), 0555), 0);
  // Permission bits do not hold back root, so the save has to run as an ordinary user. The steps
  // inside report through distinct return codes: 2 for a load that differs, 3 for a wrong result
  // and 4 for a missing reason.
  const int code = test::RunUnprivileged([&store] {
    ConvOptions o;
    LoadOptions(o, store);
    if (o != Changed()) return 2;
    o.MP3BitRate = 64;
    const StoreStatus saved = SaveOptions(o, store, SAVE_OPTIONS);
    if (saved.code != StoreResult::WriteFailed) return 3;
    if (saved.reason.find("Permission denied") == std::string::npos) return 4;
    return 0;
  });
  // Where the user cannot be switched the test would prove nothing, so it is skipped instead of
  // failing.
  if (code == test::kChildNotSetUp) GTEST_SKIP() << "cannot switch to an unprivileged user here";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFileBytes(store.FilePath()), before);
}

TEST_F(OptionsStoreTest, FirstRunOpensHelpOnce) {
  // The first call finds no marker, answers true and writes FirstRun=0; later calls find that 0
  // and answer false.
  EXPECT_TRUE(CheckFirstRun(m_store));
  EXPECT_EQ(StoredLines(), std::vector<std::string>{"FirstRun=0"});
  EXPECT_FALSE(CheckFirstRun(m_store));
  EXPECT_FALSE(CheckFirstRun(m_store));
  // The store file must be the only thing left in the folder, with no temporary file beside it.
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"Tarnwick.conf"});
}

TEST_F(OptionsStoreTest, FirstRunMarkerValues) {
  // Only a stored 0 means that the first run is over. A check of the low byte alone would take 256
  // for 0, and "none" shows that a marker which is not a number counts as a first run.
  const struct {
    const char* marker;
    bool first;
  } cases[] = {{"0", false}, {"1", true}, {"256", true}, {"-1", true}, {"none", true}};
  for (const auto& c : cases) {
    TempDir dir;
    RegistryStore store(dir.path());
    const ConvOptions saved = Changed();
    ASSERT_TRUE(SaveOptions(saved, store, SAVE_FOLDER | SAVE_OPTIONS));
    // Adds the marker to a store that already holds a full set of options, so the checks below can
    // show that they survive.
    ASSERT_TRUE(store.WriteValues(kOptionsSection, {{"FirstRun", c.marker}}));

    // The order of the two calls matters: the first may answer true, but it must leave the marker
    // at 0 for the second.
    EXPECT_EQ(CheckFirstRun(store), c.first) << c.marker;
    EXPECT_FALSE(CheckFirstRun(store)) << c.marker;  // never a second time

    ConvOptions loaded;
    std::vector<std::string> notes;
    LoadOptions(loaded, store, &notes);
    EXPECT_EQ(loaded, saved) << c.marker;  // the options are untouched
    // The load passes over the marker silently, although it reports other names it does not know,
    // such as NoSuchOption.
    EXPECT_TRUE(notes.empty()) << c.marker;
  }
}

TEST_F(OptionsStoreTest, FirstRunWithoutAWritableStoreOpensHelpEveryTime) {
  ASSERT_TRUE(WriteFileBytes(m_dir.File("file"), "x"));
  // A plain file stands where the store's folder should be, so the marker cannot be kept and each
  // call is a first run again.
  RegistryStore store(m_dir.File("file"));
  EXPECT_TRUE(CheckFirstRun(store));
  EXPECT_TRUE(CheckFirstRun(store));
}

TEST(SetOptionByNameTest, AcceptsEveryAllowedValue) {
  const struct {
    const char* name;
    const char* value;
    // Makes the same change directly on a default record, which then serves as the expected
    // result.
    void (*expect)(ConvOptions&);
  } cases[] = {
      {"MP3BitRate", "192", [](ConvOptions& o) { o.MP3BitRate = 192; }},
      {"mp3samplerate", "+48000", [](ConvOptions& o) { o.MP3SampleRate = 48000; }},
      {"MP3ChannelMode", "3", [](ConvOptions& o) { o.MP3ChannelMode = 3; }},
      {"AmplifyOGGCoeff", "3000", [](ConvOptions& o) { o.AmplifyOGGCoeff = 3000; }},
      {"AmplifyWAVCoeff", "10", [](ConvOptions& o) { o.AmplifyWAVCoeff = 10; }},
      {"OGGChannels", "1", [](ConvOptions& o) { o.OGGChannels = 1; }},
      {"OGGBitRate", "480000", [](ConvOptions& o) { o.OGGBitRate = 480000; }},
      {"TargetExistsOpt", "33", [](ConvOptions& o) { o.TargetExistsOpt = TARGET_SKIP; }},
      {"SimultaneousConversions", "256", [](ConvOptions& o) { o.SimultaneousConversions = 256; }},
      {"CreateDirs", "1", [](ConvOptions& o) { o.CreateDirs = 1; }},
      {"Folder", "/a b/\"c\"/", [](ConvOptions& o) { o.Folder = "/a b/\"c\"/"; }},
      {"DestSpecifiedFolder", "", [](ConvOptions& o) { o.DestSpecifiedFolder = ""; }},
  };
  // Each case starts from a fresh record, so the whole-record comparison shows that nothing but
  // the named field changed. The text "/a b/\"c\"/" is taken literally here, without the quoting
  // rules of the store file.
  for (const auto& c : cases) {
    ConvOptions o, expected;
    std::string error;
    EXPECT_TRUE(SetOptionByName(o, c.name, c.value, &error)) << c.name << ": " << error;
    c.expect(expected);
    EXPECT_EQ(o, expected) << c.name;
  }
  // Every stored name but the two tag records takes its default.
  const ConvOptions defaults;
  for (const std::string& name : StoredOptionNames()) {
    const auto field = StoredNumberField(name);
    // A name without a number field gives no member pointer and is passed over. For the rest, this
    // proves that each default lies within its own allowed values.
    if (!field) continue;
    ConvOptions o;
    std::string error;
    EXPECT_TRUE(SetOptionByName(o, name, std::to_string(defaults.*field), &error)) << error;
  }
}

TEST(SetOptionByNameTest, RefusesWithTheAllowedValuesAndChangesNothing) {
  // Has to outlive the table, which keeps only a pointer to its characters.
  const std::string tooLong(4096, 'x');
  const struct {
    const char* name;
    const char* value;
    // A part of the error text that must appear; some rows give the full sentence, others just the
    // telling words.
    const char* mention;
  } cases[] = {
      {"MP3BitRate", "abc", "MP3BitRate needs a whole number, not \"abc\""},
      {"MP3BitRate", "", "whole number"},
      {"MP3BitRate", "12k", "whole number"},
      {"MP3BitRate", " 5", "whole number"},
      {"MP3BitRate", "1.5", "whole number"},
      {"MP3BitRate", "-", "whole number"},
      {"MP3BitRate", "100",
       "MP3BitRate takes one of 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 192, "
       "224, 256 or 320, not \"100\""},
      {"WAVSampleRate", "2147483647", "WAVSampleRate takes one of 6000, 8000, "},
      {"WAVSampleRate", "99999999999999999999999", "WAVSampleRate takes one of"},
      {"AmplifyOGGCoeff", "5000",
       "AmplifyOGGCoeff takes a whole number from 10 to 3000, not \"5000\""},
      {"AmplifyWAVCoeff", "9", "from 10 to 3000"},
      {"SimultaneousConversions", "257", "from 0 to 256"},
      {"MP3ChannelMode", "2", "MP3ChannelMode takes one of 0, 1 or 3"},
      {"OGGChannels", "0", "one of 1 or 2"},
      {"OGGBitRate", "128500", "one of 8000, 16000, "},
      {"TargetExistsOpt", "5", "one of 11, 22 or 33"},
      {"DestOutputFolderOpt", "1", "one of 199 or 399"},
      {"ID3TagOpt", "3", "one of 0, 1 or 2"},
      {"CreateDirs", "2", "CreateDirs takes one of 0 or 1"},
      {"Folder", tooLong.c_str(), "at most 4095 bytes"},
      {"ID3Tag", "x", "tag record"},
      {"oggid3tag", "x", "tag record"},
      {"LastOptionsPage", "1", "unknown option"},
      {"FirstRun", "0", "unknown option"},
      {"Nothing", "1", "unknown option"},
  };
  // Stricter than a load: AmplifyOGGCoeff 5000 is refused here, where the store would repair it to
  // 3000. A number with too many digits is refused for its value, not as something other than a
  // whole number.
  for (const auto& c : cases) {
    ConvOptions o;
    std::string error;
    EXPECT_FALSE(SetOptionByName(o, c.name, c.value, &error)) << c.name << " " << c.value;
    EXPECT_NE(error.find(c.mention), std::string::npos) << error;
    // A refused value must leave the record as it was, with no limited or default value put in.
    EXPECT_EQ(o, ConvOptions()) << c.name;
  }
  ConvOptions o;
  EXPECT_FALSE(SetOptionByName(o, "MP3BitRate", "x", nullptr));  // no error text wanted
}

}  // namespace
}  // namespace tarnwick
