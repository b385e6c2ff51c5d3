/*
 * Exercises the move of stored options from an old registry export to the new text file. Most
 * tests write an export at the store's LegacyFilePath, let LoadOptions or SaveOptions meet it, and
 * then check the loaded values, the notes and which files exist. The rule behind them is that the
 * old file gets its backup name only once its values are in the new file; if reading or writing
 * fails, it stays where it was. Once the new file exists, an export is no longer read.
 */
#include "options/legacy_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "options/options_store.h"
#include "platform/registry_export.h"
#include "support/fault_child.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// A registry export of the Options key as earlier versions wrote it.
std::string Export(const std::vector<std::pair<std::string, RegValue>>& values) {
  // Every value is written in the hex(type): form whatever its type, so odd pairs of type and
  // length can be expressed. Dword(192) comes out as hex(4):c0,00,00,00. Names go in unescaped and
  // must hold no quote or backslash.
  std::string out =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n";
  for (const auto& [name, value] : values) {
    // The longest head is "hex(" plus eight digits plus "):", which makes 14 characters and a NUL.
    char head[16];
    std::snprintf(head, sizeof head, "hex(%x):", value.type);
    out += "\"" + name + "\"=" + head;
    for (std::size_t i = 0; i < value.data.size(); ++i) {
      char byte[4];
      // A comma goes before each byte but the first. Empty data leaves nothing after the colon,
      // which is how a value of no bytes is written.
      std::snprintf(byte, sizeof byte, i ? ",%02x" : "%02x", value.data[i]);
      out += byte;
    }
    out += "\n";
  }
  return out;
}

// Type and bytes are set independently, so a case can hold a text without its NUL or a number five
// bytes long.
RegValue Raw(std::uint32_t type, std::vector<std::uint8_t> data) {
  RegValue v;
  v.type = type;
  v.data = std::move(data);
  return v;
}

RegValue TagValue(const TagFields& tag) {
  const TagFields::Bytes image = tag.ToBytes();
  return RegValue::Binary(image.data(), image.size());
}

class LegacyOptionsTest : public ::testing::Test {
 protected:
  void WriteLegacy(const std::string& text) {
    ASSERT_TRUE(WriteFileBytes(m_store.LegacyFilePath(), text));
  }

  TempDir m_dir;
  // Built from m_dir.path(), so it must stay declared after m_dir.
  RegistryStore m_store{m_dir.path()};
};

TEST_F(LegacyOptionsTest, OldFileIsTakenOverOnceAndKeptAsBackup) {
  TagFields tag = TagFields::Default();
  std::strcpy(tag.artist, "Caf\xC3\xA9");
  tag.genre = 17;
  // The leading space and inner quotes of DestSpecifiedFolder bring out the quoted, escaped form
  // in the new file, while Folder is written bare. The new file is compared whole further down, so
  // names the export lacks, such as OGGBitRate, must not appear in it.
  const std::string old = Export({{"Folder", RegValue::String("/home/me/Music/")},
                                  {"MP3BitRate", RegValue::Dword(192)},
                                  {"TargetExistsOpt", RegValue::Dword(TARGET_OVERWRITE)},
                                  {"ID3Tag", TagValue(tag)},
                                  {"DestSpecifiedFolder", RegValue::String(" /out \"x\"")},
                                  {"FirstRun", RegValue::Dword(0)}});
  WriteLegacy(old);

  ConvOptions o;
  std::vector<std::string> notes;
  EXPECT_TRUE(LoadOptions(o, m_store, &notes));
  ConvOptions expected;
  expected.Folder = "/home/me/Music/";
  expected.MP3BitRate = 192;
  expected.TargetExistsOpt = TARGET_OVERWRITE;
  expected.ID3Tag = tag;
  expected.DestSpecifiedFolder = " /out \"x\"";
  EXPECT_EQ(o, expected);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("the old file is kept as " + m_store.LegacyBackupPath()),
            std::string::npos)
      << notes[0];

  // The values, FirstRun among them, are in the new file; the old one is
  // kept byte for byte under its backup name.
  EXPECT_EQ(ReadFileBytes(m_store.FilePath()),
            "; Tarnwick's options, one Name=value a line. Lines starting with ; are comments.\n"
            "[Options]\n"
            "Folder=/home/me/Music/\n"
            "DestSpecifiedFolder=\" /out \\\"x\\\"\"\n"
            "TargetExistsOpt=22\n"
            "MP3BitRate=192\n"
            "ID3Tag=nameAsFileName:1, title:\"\", artist:\"Caf\xC3\xA9\", album:\"\", year:\"\", "
            "genre:17, comment:\"\", hasTrack:0, track:0\n"
            "FirstRun=0\n");
  EXPECT_FALSE(std::filesystem::exists(m_store.LegacyFilePath()));
  EXPECT_EQ(ReadFileBytes(m_store.LegacyBackupPath()), old);
  EXPECT_FALSE(CheckFirstRun(m_store));

  // Read once: an old file that shows up again is left alone.
  WriteLegacy(Export({{"MP3BitRate", RegValue::Dword(8)}}));
  ConvOptions again;
  // Notes of the first load must go, or the check for an empty list would see them.
  notes.clear();
  LoadOptions(again, m_store, &notes);
  EXPECT_EQ(again, expected);
  EXPECT_TRUE(notes.empty());
}

// The old byte rules decide what each value was: the type is not examined,
// a shorter value replaces only the leading bytes of the default, and no
// value reaches beyond its field.
TEST_F(LegacyOptionsTest, ValuesMeanWhatTheOldProgramReadInThem) {
  // Offsets 0 and 108 lie inside the 152-byte tag image. Offset 152 is the first byte past it, so
  // its 0x55 must leave no trace.
  std::vector<std::uint8_t> longTag(200, 0);
  longTag[0] = 7;
  longTag[108] = 17;
  longTag[152] = 0x55;
  // Each expect function edits a default ConvOptions into the wanted result. Numbers are
  // little-endian: 0x22 over the low byte of 44100 (0xAC44) gives 0xAC22, the bytes 8F 01 00 00
  // make 399 with the fifth ignored, and 0x00636261 is stored as 'a', 'b', 'c', NUL.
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
      {"one byte replaces the low byte of 44100", "WAVSampleRate", Raw(REG_BINARY, {0x22}),
       [](ConvOptions&) {}},  // 0xAC22 is no WAV rate: reported, back to 44100
      {"no bytes change nothing", "MP3BitRate", Raw(REG_BINARY, {}), [](ConvOptions&) {}},
      {"a binary value read as a number", "DestOutputFolderOpt",
       Raw(REG_BINARY, {0x8F, 0x01, 0x00, 0x00, 0x99}),
       [](ConvOptions& o) { o.DestOutputFolderOpt = 399; }},
      {"a number read as a text", "Folder", RegValue::Dword(0x00636261),
       [](ConvOptions& o) { o.Folder = "abc"; }},
      {"a text without its NUL", "DestSpecifiedFolder", Raw(REG_SZ, {'/', 'x'}),
       [](ConvOptions& o) { o.DestSpecifiedFolder = "/x"; }},
      {"a long text keeps 4095 bytes", "Folder", RegValue::String(std::string(5000, 'f')),
       [](ConvOptions& o) { o.Folder = std::string(4095, 'f'); }},
  };
  for (const auto& c : cases) {
    // Each row needs a store of its own, because the first load creates the new file and later
    // exports in that folder would not be read.
    TempDir dir;
    RegistryStore store(dir.path());
    ASSERT_TRUE(WriteFileBytes(store.LegacyFilePath(), Export({{c.name, c.value}})));
    ConvOptions loaded;
    EXPECT_TRUE(LoadOptions(loaded, store)) << c.what;
    ConvOptions expected;
    c.expect(expected);
    EXPECT_EQ(loaded, expected) << c.what;
  }
}

TEST_F(LegacyOptionsTest, AnyTagImageIsTakenOverByteForByte) {
  // The fixed seed gives the same image on every run. Random bytes fill text fields without regard
  // to a closing NUL and put odd numbers in the flags, and all of it must survive.
  std::mt19937 random(3);
  std::uniform_int_distribution<int> byte(0, 255);
  TagFields::Bytes image(TagFields::kSize);
  for (auto& b : image) b = static_cast<std::uint8_t>(byte(random));
  WriteLegacy(Export({{"OGGID3Tag", RegValue::Binary(image.data(), image.size())}}));
  ConvOptions o;
  ASSERT_TRUE(LoadOptions(o, m_store));
  EXPECT_EQ(o.OGGID3Tag.ToBytes(), image);
}

TEST_F(LegacyOptionsTest, DamagedLinesAndUnknownValuesAreSaidAndTheRestIsTakenOver) {
  WriteLegacy(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n"
      "\"MP3BitRate\"=dword:00000040\n"
      "\"Folder\"=\"/cut off\n"
      "\"Gadget\"=dword:00000001\n"
      "\"OGGChannels\"=dword:00000001\n");
  ConvOptions o;
  std::vector<std::string> notes;
  EXPECT_TRUE(LoadOptions(o, m_store, &notes));
  // The export holds hexadecimal 40, which is 64.
  EXPECT_EQ(o.MP3BitRate, 64);
  EXPECT_EQ(o.OGGChannels, 1);
  EXPECT_EQ(o.Folder, "");
  ASSERT_EQ(notes.size(), 3u);
  // With a start position of 0, rfind can match only at the beginning, so this tests a prefix. The
  // unclosed Folder text is on the fifth line of the export, counting the blank one.
  EXPECT_EQ(notes[0].rfind(m_store.LegacyFilePath() + ":5: ", 0), 0u) << notes[0];
  EXPECT_NE(notes[1].find("\"Gadget\""), std::string::npos) << notes[1];
  EXPECT_TRUE(std::filesystem::exists(m_store.LegacyBackupPath()));
}

TEST_F(LegacyOptionsTest, NothingIsRenamedWhenTheOldFileCannotBeReadOrTheNewOneWritten) {
  // A folder at this path exists yet cannot be read as a file, whichever user runs the test.
  std::filesystem::create_directories(m_store.LegacyFilePath());  // a folder in its place
  ConvOptions o;
  std::vector<std::string> notes;
  EXPECT_EQ(LoadOptions(o, m_store, &notes).code, StoreResult::Missing);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("not taken over"), std::string::npos) << notes[0];
  EXPECT_FALSE(std::filesystem::exists(m_store.FilePath()));

  // A folder where nothing can be written: the old file stays, for the
  // next start to try again.
  TempDir dir;
  RegistryStore store(dir.File("store"));
  std::filesystem::create_directories(store.Folder());
  ASSERT_TRUE(WriteFileBytes(store.LegacyFilePath(), Export({{"MP3BitRate", RegValue::Dword(8)}})));
  ASSERT_TRUE(test::HandToUnprivileged(dir.path()));
  // Mode 0555 allows reading and searching the folder but not creating or renaming entries, so the
  // old file can be read while the new one cannot be written. Root is not held by these bits,
  // hence the unprivileged run below.
  ASSERT_EQ(::chmod(store.Folder().c_str(), 0555), 0);
  // Results come back as a number: 2 when the old bit rate was not loaded, 3 when the single
  // expected note is absent, 0 when both are right.
  const int code = test::RunUnprivileged([&store] {
    ConvOptions loaded;
    std::vector<std::string> said;
    LoadOptions(loaded, store, &said);
    if (loaded.MP3BitRate != 8) return 2;  // this run still has the old values
    if (said.size() != 1 || said[0].find("could not be taken over") == std::string::npos) return 3;
    return 0;
  });
  if (code == test::kChildNotSetUp) GTEST_SKIP() << "cannot switch to an unprivileged user here";
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(std::filesystem::exists(store.LegacyFilePath()));
  EXPECT_FALSE(std::filesystem::exists(store.FilePath()));
  EXPECT_FALSE(std::filesystem::exists(store.LegacyBackupPath()));
}

TEST_F(LegacyOptionsTest, FirstSaveTakesTheOldValuesOverBeforeWriting) {
  WriteLegacy(Export({{"MP3BitRate", RegValue::Dword(256)}, {"FirstRun", RegValue::Dword(0)}}));
  ConvOptions o;
  o.Folder = "/new/";
  // This save is the first use of the store. If it wrote Folder without taking the export over
  // first, the new file would exist and the old bit rate of 256 would no longer be read. The 128
  // in o must not replace it either, since only SAVE_FOLDER is asked for.
  ASSERT_TRUE(SaveOptions(o, m_store, SAVE_FOLDER));
  ConvOptions loaded;
  LoadOptions(loaded, m_store);
  EXPECT_EQ(loaded.Folder, "/new/");
  EXPECT_EQ(loaded.MP3BitRate, 256);
  EXPECT_FALSE(CheckFirstRun(m_store));
}

// Puts an environment variable back as it was when the guard was made. The value is copied, since
// a later setenv may invalidate the pointer from getenv, and an empty optional marks a variable
// that was unset rather than empty. Only the pointer to the name is kept, so the name must outlive
// the guard.
class EnvironmentGuard {
 public:
  explicit EnvironmentGuard(const char* name) : m_name(name) {
    if (const char* v = std::getenv(name)) m_value = v;
  }
  ~EnvironmentGuard() {
    if (m_value) {
      ::setenv(m_name, m_value->c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }

 private:
  const char* m_name;
  std::optional<std::string> m_value;
};

// The user's old store lived in a folder of its own; it goes once empty.
TEST(LegacyUserStoreTest, OldFolderGoesAndTheBackupStaysBesideTheNewFile) {
  TempDir dir;
  // Must come before setenv to catch the previous value. Being declared after dir, it restores the
  // variable before the temporary folder object is destroyed.
  EnvironmentGuard config("XDG_CONFIG_HOME");
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  std::filesystem::create_directories(dir.File("Velmora/Tarnwick"));
  ASSERT_TRUE(WriteFileBytes(dir.File("Velmora/Tarnwick/registry.reg"),
                             Export({{"AmplifyWAV", RegValue::Dword(1)}})));
  // Given no path, this store is expected to find its place through XDG_CONFIG_HOME, so it is
  // created after the variable is set.
  RegistryStore store;
  ConvOptions o;
  EXPECT_TRUE(LoadOptions(o, store));
  EXPECT_EQ(o.AmplifyWAV, 1);
  EXPECT_TRUE(std::filesystem::exists(dir.File("Velmora/Tarnwick.conf")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("Velmora/Tarnwick.reg.bak")));
  // The export was the only entry in this folder, so moving it out to the backup name leaves the
  // folder empty.
  EXPECT_FALSE(std::filesystem::exists(dir.File("Velmora/Tarnwick")));
}

}  // namespace
}  // namespace tarnwick
