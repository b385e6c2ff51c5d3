#include "options/options_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// A store in a fresh folder of its own.
class OptionsStoreTest : public ::testing::Test {
 protected:
  RegistryKey StoredKey() const {
    RegistryKey key;
    EXPECT_EQ(m_store.ReadKey(OptionsKeyPath(), key), StoreResult::Ok);
    return key;
  }
  void Store(const std::string& name, RegValue value) {
    RegistryKey values;
    values.Set(name, std::move(value));
    ASSERT_EQ(m_store.WriteValues(OptionsKeyPath(), values), StoreResult::Ok);
  }
  std::vector<std::string> FilesInFolder() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(m_dir.path(), ec)) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

  TempDir m_dir;
  RegistryStore m_store{m_dir.path()};
};

// Every selector: writes every stored value.
constexpr int kSaveAll = SAVE_FOLDER | SAVE_OPTIONS | SAVE_FILES_FOLDER;

// Every stored field away from its default, within range.
ConvOptions Changed() {
  ConvOptions o;
  o.Folder = "/home/me/Music/";
  o.AddFilesFolder = "/home/me/Downloads/";
  o.AutoDestMP3EncodingParam = 0;
  o.MP3BitRate = 192;
  o.MP3SampleRate = 32000;
  o.MP3ChannelMode = 3;
  o.AutoDestOGGEncodingParam = 0;
  o.OGGBitRate = 96500;
  o.OGGSampleRate = 22050;
  o.OGGChannels = 1;
  o.AmplifyOGG = 1;
  o.AmplifyOGGCoeff = 3000;
  o.WriteMp3InfoFrame = 0;
  o.ConvertAllPairs = 0;
  o.OGGID3TagOpt = TAG_ADD;
  o.OGGID3Tag.nameAsFileName = 0;
  std::strcpy(o.OGGID3Tag.title, "Ogg title");
  std::strcpy(o.OGGID3Tag.year, "2024");
  o.OGGID3Tag.genre = 144;
  o.OGGID3Tag.hasTrack = 1;
  o.OGGID3Tag.track = 7;
  o.AutoDestWAVEncodingParam = 0;
  o.WAVSampleRate = 8000;
  o.WAVChannelNum = 1;
  o.WAVBitsPerSample = 8;
  o.DestOutputFolderOpt = DEST_SPECIFIED_FOLDER;
  o.DestSpecifiedFolder = "/srv/out \"new\"\\";
  o.CreateDirs = 1;
  o.TargetExistsOpt = TARGET_SKIP;
  o.ID3TagOpt = TAG_NONE;
  std::strcpy(o.ID3Tag.artist, "Caf\xC3\xA9");
  std::strcpy(o.ID3Tag.comment, "MP3 comment");
  o.AmplifyMP3 = 1;
  o.AmplifyMP3Coeff = 10;
  o.AmplifyWAV = 1;
  o.AmplifyWAVCoeff = 250;
  o.BrowseOutputFolder = 0;
  o.SimultaneousConversions = 3;
  return o;
}

TEST_F(OptionsStoreTest, NoStoreLeavesTheDefaults) {
  ConvOptions o;
  EXPECT_EQ(LoadOptions(o, m_store), StoreResult::Missing);
  EXPECT_EQ(o, ConvOptions());
  EXPECT_TRUE(FilesInFolder().empty());  // a load never writes
}

TEST_F(OptionsStoreTest, EveryValueReadsBackAsSaved) {
  ConvOptions saved = Changed();
  saved.LastOptionsPage = 3;
  ASSERT_TRUE(SaveOptions(saved, m_store, kSaveAll));

  ConvOptions loaded;
  EXPECT_EQ(LoadOptions(loaded, m_store), StoreResult::Ok);
  ConvOptions expected = saved;
  expected.LastOptionsPage = 0;  // not stored
  EXPECT_EQ(loaded, expected);
}

TEST_F(OptionsStoreTest, ValuesAreStoredInOrderWithTheirTypes) {
  const ConvOptions saved = Changed();
  ASSERT_TRUE(SaveOptions(saved, m_store, kSaveAll));
  const RegistryKey key = StoredKey();
  const std::vector<std::string> names = StoredOptionNames();
  ASSERT_EQ(key.Values().size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto& [name, value] = key.Values()[i];
    EXPECT_EQ(name, names[i]);
    if (name == "Folder" || name == "DestSpecifiedFolder" || name == "AddFilesFolder") {
      const std::string& text = name == "Folder"           ? saved.Folder
                                : name == "AddFilesFolder" ? saved.AddFilesFolder
                                                           : saved.DestSpecifiedFolder;
      EXPECT_EQ(value, RegValue::String(text)) << name;  // text and its NUL
    } else if (name == "ID3Tag" || name == "OGGID3Tag") {
      const TagFields& tag = name == "ID3Tag" ? saved.ID3Tag : saved.OGGID3Tag;
      EXPECT_EQ(value, RegValue::Binary(tag.ToBytes().data(), 152)) << name;
    } else {
      EXPECT_EQ(value.type, REG_DWORD) << name;
      EXPECT_EQ(value.data.size(), 4u) << name;
    }
  }
  EXPECT_EQ(*key.Query("DestOutputFolderOpt"), RegValue::Dword(399));
  EXPECT_EQ(*key.Query("OGGBitRate"), RegValue::Dword(96500));
}

TEST_F(OptionsStoreTest, NamesFollowTheStoreOrder) {
  const std::vector<std::string> names = StoredOptionNames();
  const std::vector<std::string> expected = {
      "Folder",          "DestOutputFolderOpt",      "DestSpecifiedFolder", "CreateDirs",
      "BrowseOutputFolder", "TargetExistsOpt",       "AutoDestMP3EncodingParam",
      "MP3BitRate",      "MP3SampleRate",            "MP3ChannelMode",      "ID3TagOpt",
      "ID3Tag",          "AmplifyMP3",               "AmplifyMP3Coeff",
      "AutoDestWAVEncodingParam", "WAVBitsPerSample", "WAVSampleRate",      "WAVChannelNum",
      "AmplifyWAV",      "AmplifyWAVCoeff",          "AutoDestOGGEncodingParam",
      "OGGBitRate",      "OGGSampleRate",            "OGGChannels",         "OGGID3TagOpt",
      "OGGID3Tag",       "AmplifyOGG",               "AmplifyOGGCoeff",
      "SimultaneousConversions",
      "WriteMp3InfoFrame",
      "WriteId3v2Tag",
      "ConvertAllPairs",
      "MixSurroundDown",
      "AddFilesFolder",
  };
  EXPECT_EQ(names, expected);
}

struct StoredNumber {
  const char* name;
  std::uint32_t stored;
  std::int32_t ConvOptions::*field;
  std::int32_t loaded;
};

TEST_F(OptionsStoreTest, LoadBringsValuesIntoRange) {
  const StoredNumber cases[] = {
      {"MP3ChannelMode", 2, &ConvOptions::MP3ChannelMode, 1},
      {"MP3ChannelMode", 3, &ConvOptions::MP3ChannelMode, 3},
      {"MP3ChannelMode", 0, &ConvOptions::MP3ChannelMode, 0},
      {"MP3ChannelMode", 0xFFFFFFFF, &ConvOptions::MP3ChannelMode, 1},
      {"AmplifyMP3Coeff", 0, &ConvOptions::AmplifyMP3Coeff, 10},
      {"AmplifyMP3Coeff", 9, &ConvOptions::AmplifyMP3Coeff, 10},
      {"AmplifyMP3Coeff", 10, &ConvOptions::AmplifyMP3Coeff, 10},
      {"AmplifyMP3Coeff", 3000, &ConvOptions::AmplifyMP3Coeff, 3000},
      {"AmplifyMP3Coeff", 3001, &ConvOptions::AmplifyMP3Coeff, 3000},
      {"AmplifyWAVCoeff", 9, &ConvOptions::AmplifyWAVCoeff, 10},
      {"AmplifyWAVCoeff", 0x80000000, &ConvOptions::AmplifyWAVCoeff, 10},  // negative
      {"AmplifyOGGCoeff", 0, &ConvOptions::AmplifyOGGCoeff, 10},
      {"AmplifyOGGCoeff", 65536, &ConvOptions::AmplifyOGGCoeff, 3000},
      {"OGGChannels", 0, &ConvOptions::OGGChannels, 2},
      {"OGGChannels", 1, &ConvOptions::OGGChannels, 1},
      {"WAVChannelNum", 3, &ConvOptions::WAVChannelNum, 2},
      {"SimultaneousConversions", 4, &ConvOptions::SimultaneousConversions, 4},
      {"SimultaneousConversions", 100000, &ConvOptions::SimultaneousConversions, 256},
      {"SimultaneousConversions", 0xFFFFFFFF, &ConvOptions::SimultaneousConversions, 0},
      // Unlisted values stay as stored.
      {"TargetExistsOpt", 5, &ConvOptions::TargetExistsOpt, 5},
      {"OGGBitRate", 128500, &ConvOptions::OGGBitRate, 128500},
      {"ID3TagOpt", 9, &ConvOptions::ID3TagOpt, 9},
      {"WriteId3v2Tag", 0, &ConvOptions::WriteId3v2Tag, 0},
  };
  for (const auto& c : cases) {
    Store(c.name, RegValue::Dword(c.stored));
    ConvOptions o;
    EXPECT_EQ(LoadOptions(o, m_store), StoreResult::Ok);
    ConvOptions expected;
    expected.*c.field = c.loaded;
    EXPECT_EQ(o, expected) << c.name << " " << c.stored;
    Store(c.name, RegValue::Dword(static_cast<std::uint32_t>(ConvOptions().*c.field)));
  }
}

RegValue Raw(std::uint32_t type, std::vector<std::uint8_t> data) {
  RegValue v;
  v.type = type;
  v.data = std::move(data);
  return v;
}

TEST_F(OptionsStoreTest, ValueBytesReplaceOnlyTheFieldsLeadingBytes) {
  // The type is never examined, a shorter value replaces the leading bytes
  // only, and no value reaches beyond its field.
  std::vector<std::uint8_t> longTag(200, 0);
  longTag[0] = 7;
  longTag[108] = 17;
  longTag[151] = 0;
  longTag[152] = 0x55;
  const struct {
    const char* what;
    const char* name;
    RegValue value;
    void (*expect)(ConvOptions&);
  } cases[] = {
      {"4-byte ID3Tag keeps the rest of the default", "ID3Tag", Raw(REG_BINARY, {0, 0, 0, 0}),
       [](ConvOptions& o) { o.ID3Tag.nameAsFileName = 0; }},
      {"200-byte OGGID3Tag uses its first 152", "OGGID3Tag", Raw(REG_BINARY, longTag),
       [](ConvOptions& o) {
         o.OGGID3Tag.nameAsFileName = 7;
         o.OGGID3Tag.genre = 17;
       }},
      {"one byte replaces the low byte of 44100", "MP3SampleRate", Raw(REG_BINARY, {0x22}),
       [](ConvOptions& o) { o.MP3SampleRate = 0xAC22; }},
      {"no bytes change nothing", "MP3BitRate", Raw(REG_BINARY, {}), [](ConvOptions&) {}},
      {"a text read as a number", "MP3BitRate", RegValue::String("128"),
       [](ConvOptions& o) { o.MP3BitRate = 0x00383231; }},
      {"a binary value read as a number", "DestOutputFolderOpt",
       Raw(REG_BINARY, {0x8F, 0x01, 0x00, 0x00, 0x99}),
       [](ConvOptions& o) { o.DestOutputFolderOpt = 399; }},
      {"a number read as a text", "Folder", RegValue::Dword(0x00636261),
       [](ConvOptions& o) { o.Folder = "abc"; }},
      {"a text without its NUL", "DestSpecifiedFolder", Raw(REG_SZ, {'/', 'x'}),
       [](ConvOptions& o) { o.DestSpecifiedFolder = "/x"; }},
      {"a long text keeps 4095 bytes", "Folder", RegValue::String(std::string(5000, 'f')),
       [](ConvOptions& o) { o.Folder = std::string(4095, 'f'); }},
      {"a long text is cut between characters", "Folder",
       RegValue::String("/" + [] {
         std::string s;
         for (int i = 0; i < 2100; ++i) s += "\xC3\xA9";
         return s;
       }()),
       [](ConvOptions& o) {
         o.Folder = "/";
         for (int i = 0; i < 2047; ++i) o.Folder += "\xC3\xA9";  // 4095 bytes
       }},
  };
  for (const auto& c : cases) {
    TempDir dir;
    RegistryStore store(dir.path());
    RegistryKey values;
    values.Set(c.name, c.value);
    ASSERT_EQ(store.WriteValues(OptionsKeyPath(), values), StoreResult::Ok);
    ConvOptions loaded;
    EXPECT_EQ(LoadOptions(loaded, store), StoreResult::Ok);
    ConvOptions expected;
    c.expect(expected);
    EXPECT_EQ(loaded, expected) << c.what;
  }
}

TEST_F(OptionsStoreTest, ShorterTextKeepsTheRestOfTheField) {
  // The field itself is the buffer: two bytes without a NUL over "abcdef".
  Store("Folder", Raw(REG_SZ, {'x', 'y'}));
  ConvOptions o;
  o.Folder = "abcdef";
  EXPECT_EQ(LoadOptions(o, m_store), StoreResult::Ok);
  EXPECT_EQ(o.Folder, "xycdef");
}

TEST_F(OptionsStoreTest, SelectorChoosesWhatIsWritten) {
  const ConvOptions o = Changed();
  EXPECT_FALSE(SaveOptions(o, m_store, 0));
  EXPECT_TRUE(FilesInFolder().empty());

  EXPECT_TRUE(SaveOptions(o, m_store, SAVE_FOLDER));
  RegistryKey key = StoredKey();
  ASSERT_EQ(key.Values().size(), 1u);
  EXPECT_EQ(*key.Query("Folder"), RegValue::String(o.Folder));

  TempDir other;
  RegistryStore optionsOnly(other.path());
  EXPECT_TRUE(SaveOptions(o, optionsOnly, SAVE_OPTIONS));
  ASSERT_EQ(optionsOnly.ReadKey(OptionsKeyPath(), key), StoreResult::Ok);
  // All but the two folders.
  EXPECT_EQ(key.Values().size(), StoredOptionNames().size() - 2);
  EXPECT_EQ(key.Query("Folder"), nullptr);
  EXPECT_EQ(key.Query("AddFilesFolder"), nullptr);
  EXPECT_EQ(key.Query("FirstRun"), nullptr);
  ConvOptions loaded;
  LoadOptions(loaded, optionsOnly);
  EXPECT_EQ(loaded.Folder, "");
  EXPECT_EQ(loaded.MP3BitRate, 192);
}

TEST_F(OptionsStoreTest, FolderSaveKeepsTheOtherValues) {
  ConvOptions o = Changed();
  ASSERT_TRUE(SaveOptions(o, m_store, SAVE_OPTIONS));
  o.Folder = "/new/";
  o.MP3BitRate = 8;  // not saved with SAVE_FOLDER
  ASSERT_TRUE(SaveOptions(o, m_store, SAVE_FOLDER));
  ConvOptions loaded;
  LoadOptions(loaded, m_store);
  EXPECT_EQ(loaded.Folder, "/new/");
  EXPECT_EQ(loaded.MP3BitRate, 192);
}

TEST_F(OptionsStoreTest, TagsOfThirtyCharactersInAnyScriptReadBackWhole) {
  ConvOptions saved = Changed();
  const std::string kana = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86";  // 3 characters, 9 bytes
  std::string title;
  for (int i = 0; i < 10; ++i) title += kana;
  std::memcpy(saved.ID3Tag.title, title.data(), title.size());
  // 30 characters, 35 bytes.
  std::strcpy(saved.OGGID3Tag.artist,
              "Caf\xC3\xA9 del Mar \xC3\xA0 la Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9" "e");
  ASSERT_TRUE(SaveOptions(saved, m_store, kSaveAll));
  EXPECT_EQ(StoredKey().Query("ID3Tag")->data.size(), TagFields::kLongSize);
  ConvOptions loaded;
  ASSERT_EQ(LoadOptions(loaded, m_store), StoreResult::Ok);
  EXPECT_EQ(std::string(loaded.ID3Tag.title), title);
  EXPECT_EQ(loaded.OGGID3Tag, saved.OGGID3Tag);
  EXPECT_EQ(loaded.ID3Tag, saved.ID3Tag);
}

TEST_F(OptionsStoreTest, AddFilesFolderIsSavedOnItsOwn) {
  ConvOptions o = Changed();
  ASSERT_TRUE(SaveOptions(o, m_store, SAVE_OPTIONS));
  o.AddFilesFolder = "/media/stick/";
  o.Folder = "/not/saved/";
  o.MP3BitRate = 8;
  ASSERT_TRUE(SaveOptions(o, m_store, SAVE_FILES_FOLDER));
  EXPECT_EQ(*StoredKey().Query("AddFilesFolder"), RegValue::String("/media/stick/"));
  ConvOptions loaded;
  LoadOptions(loaded, m_store);
  EXPECT_EQ(loaded.AddFilesFolder, "/media/stick/");
  EXPECT_EQ(loaded.Folder, "");
  EXPECT_EQ(loaded.MP3BitRate, 192);
}

TEST_F(OptionsStoreTest, EmptyTextsAreStoredAsTheNulAlone) {
  ASSERT_TRUE(SaveOptions(ConvOptions(), m_store, kSaveAll));
  const RegistryKey key = StoredKey();
  EXPECT_EQ(*key.Query("Folder"), Raw(REG_SZ, {0}));
  EXPECT_EQ(*key.Query("DestSpecifiedFolder"), Raw(REG_SZ, {0}));
}

TEST_F(OptionsStoreTest, SaveToAnUnwritablePlaceStillSucceeds) {
  ASSERT_TRUE(WriteFileBytes(m_dir.File("file"), "x"));
  RegistryStore store(m_dir.File("file"));  // a file where the folder should be
  EXPECT_TRUE(SaveOptions(Changed(), store, SAVE_OPTIONS));
  EXPECT_EQ(ReadFileBytes(m_dir.File("file")), "x");
}

TEST_F(OptionsStoreTest, DamagedStoreLeavesDefaultsAndIsKeptAsideBySave) {
  // Valid values before the damage are not taken either: a half-read store
  // would mix stored and default values.
  const std::string damaged =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n"
      "\"MP3BitRate\"=dword:00000040\n"
      "\"Folder\"=\"/cut off\n";
  ASSERT_TRUE(WriteFileBytes(m_store.FilePath(), damaged));

  ConvOptions o;
  EXPECT_EQ(LoadOptions(o, m_store), StoreResult::Damaged);
  EXPECT_EQ(o, ConvOptions());
  EXPECT_EQ(ReadFileBytes(m_store.FilePath()), damaged);

  // Saving keeps the damaged file aside and stores the options afresh.
  EXPECT_TRUE(SaveOptions(Changed(), m_store, kSaveAll));
  EXPECT_EQ(ReadFileBytes(m_store.FilePath() + ".damaged-1"), damaged);
  ConvOptions reloaded;
  EXPECT_EQ(LoadOptions(reloaded, m_store), StoreResult::Ok);
  EXPECT_EQ(reloaded, Changed());
}

TEST_F(OptionsStoreTest, FirstRunOpensHelpOnce) {
  EXPECT_TRUE(CheckFirstRun(m_store));
  EXPECT_EQ(*StoredKey().Query("FirstRun"), RegValue::Dword(0));
  EXPECT_FALSE(CheckFirstRun(m_store));
  EXPECT_FALSE(CheckFirstRun(m_store));
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"registry.reg"});
}

TEST_F(OptionsStoreTest, FirstRunMarkerValues) {
  const struct {
    const char* what;
    RegValue marker;
    bool first;
  } cases[] = {
      {"cleared", RegValue::Dword(0), false},
      {"set", RegValue::Dword(1), true},
      {"any non-zero", RegValue::Dword(0x100), true},
      {"one zero byte clears the low byte of 1", Raw(REG_BINARY, {0}), false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    RegistryStore store(dir.path());
    ConvOptions saved = Changed();
    ASSERT_TRUE(SaveOptions(saved, store, kSaveAll));
    RegistryKey values;
    values.Set("FirstRun", c.marker);
    ASSERT_EQ(store.WriteValues(OptionsKeyPath(), values), StoreResult::Ok);

    EXPECT_EQ(CheckFirstRun(store), c.first) << c.what;
    EXPECT_FALSE(CheckFirstRun(store)) << c.what;  // never a second time

    ConvOptions loaded;
    LoadOptions(loaded, store);
    EXPECT_EQ(loaded, saved) << c.what;  // the options are untouched
  }
}

TEST_F(OptionsStoreTest, FirstRunWithoutAWritableStoreOpensHelpEveryTime) {
  ASSERT_TRUE(WriteFileBytes(m_dir.File("file"), "x"));
  RegistryStore store(m_dir.File("file"));
  EXPECT_TRUE(CheckFirstRun(store));
  EXPECT_TRUE(CheckFirstRun(store));
}

TEST(SetOptionByNameTest, AcceptsEveryStoredNameWithAValueOfItsKind) {
  const struct {
    const char* name;
    const char* value;
    void (*expect)(ConvOptions&);
  } cases[] = {
      {"MP3BitRate", "192", [](ConvOptions& o) { o.MP3BitRate = 192; }},
      {"mp3samplerate", "+48000", [](ConvOptions& o) { o.MP3SampleRate = 48000; }},
      {"MP3ChannelMode", "2", [](ConvOptions& o) { o.MP3ChannelMode = 1; }},
      {"AmplifyOGGCoeff", "5000", [](ConvOptions& o) { o.AmplifyOGGCoeff = 3000; }},
      {"AmplifyWAVCoeff", "-1", [](ConvOptions& o) { o.AmplifyWAVCoeff = 10; }},
      {"OGGChannels", "0", [](ConvOptions& o) { o.OGGChannels = 2; }},
      {"TargetExistsOpt", "5", [](ConvOptions& o) { o.TargetExistsOpt = 5; }},
      {"OGGBitRate", "4294967295", [](ConvOptions& o) { o.OGGBitRate = -1; }},
      {"CreateDirs", "-2147483648", [](ConvOptions& o) { o.CreateDirs = INT32_MIN; }},
      {"Folder", "/a b/\"c\"/", [](ConvOptions& o) { o.Folder = "/a b/\"c\"/"; }},
      {"DestSpecifiedFolder", "", [](ConvOptions& o) { o.DestSpecifiedFolder = ""; }},
  };
  for (const auto& c : cases) {
    ConvOptions o, expected;
    std::string error;
    EXPECT_TRUE(SetOptionByName(o, c.name, c.value, &error)) << c.name << ": " << error;
    c.expect(expected);
    EXPECT_EQ(o, expected) << c.name;
  }
  // Every stored name but the two tag records takes a value.
  for (const std::string& name : StoredOptionNames()) {
    ConvOptions o;
    std::string error;
    const bool isTag = name == "ID3Tag" || name == "OGGID3Tag";
    EXPECT_EQ(SetOptionByName(o, name, "1", &error), !isTag) << name;
    EXPECT_EQ(error.empty(), !isTag) << name;
  }
}

TEST(SetOptionByNameTest, RefusesWithAReasonAndChangesNothing) {
  const struct {
    const char* name;
    const char* value;
    const char* mention;
  } cases[] = {
      {"MP3BitRate", "abc", "whole number"},
      {"MP3BitRate", "", "whole number"},
      {"MP3BitRate", "12k", "whole number"},
      {"MP3BitRate", " 5", "whole number"},
      {"MP3BitRate", "1.5", "whole number"},
      {"MP3BitRate", "-", "whole number"},
      {"MP3BitRate", "4294967296", "whole number"},
      {"MP3BitRate", "-2147483649", "whole number"},
      {"MP3BitRate", "99999999999999999999999", "whole number"},
      {"ID3Tag", "x", "tag record"},
      {"oggid3tag", "x", "tag record"},
      {"LastOptionsPage", "1", "unknown option"},
      {"FirstRun", "0", "unknown option"},
      {"Nothing", "1", "unknown option"},
  };
  for (const auto& c : cases) {
    ConvOptions o;
    std::string error;
    EXPECT_FALSE(SetOptionByName(o, c.name, c.value, &error)) << c.name << " " << c.value;
    EXPECT_NE(error.find(c.mention), std::string::npos) << error;
    EXPECT_EQ(o, ConvOptions()) << c.name;
  }
  ConvOptions o;
  EXPECT_FALSE(SetOptionByName(o, "MP3BitRate", "x", nullptr));  // no error text wanted
}

}  // namespace
}  // namespace tarnwick
