#include "platform/registry_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

constexpr const char* kKey = "Software\\Velmora\\Tarnwick\\Options";

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

RegValue Raw(std::uint32_t type, std::vector<std::uint8_t> data) {
  RegValue v;
  v.type = type;
  v.data = std::move(data);
  return v;
}

TEST(RegistryStoreTest, EveryKindOfValueReadsBackAsWritten) {
  std::vector<std::uint8_t> image(152);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  const struct {
    const char* name;
    RegValue value;
  } cases[] = {
      {"Plain", RegValue::String("/home/me/Music/")},
      {"Escapes", RegValue::String("back\\slash \"quoted\" \\\"")},
      {"Empty", RegValue::String("")},
      {"Accented", RegValue::String("Caf\xC3\xA9 \xE2\x82\xAC")},
      {"LineBreak", RegValue::String("two\nlines\r")},
      {"InnerNul", Raw(REG_SZ, {'a', 0, 'b', 0})},
      {"NoNul", Raw(REG_SZ, {'a', 'b', 'c'})},
      {"Zero", RegValue::Dword(0)},
      {"Max", RegValue::Dword(0xFFFFFFFF)},
      {"Short dword", Raw(REG_DWORD, {1, 2})},
      {"Tag", RegValue::Binary(image.data(), image.size())},
      {"No bytes", RegValue::Binary(nullptr, 0)},
      {"Other type", Raw(7, {'x', 0, 0})},
      {"Name with \"quotes\" and \\", RegValue::Dword(5)},
      {"", RegValue::String("default value")},
  };
  TempDir dir;
  RegistryStore store(dir.path());
  RegistryKey written;
  for (const auto& c : cases) written.Set(c.name, c.value);
  ASSERT_EQ(store.WriteValues(kKey, written), StoreResult::Ok);

  RegistryKey read;
  ASSERT_EQ(store.ReadKey(kKey, read), StoreResult::Ok);
  EXPECT_EQ(read.Values().size(), std::size(cases));
  for (const auto& c : cases) {
    const RegValue* v = read.Query(c.name);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(*v, c.value) << c.name;
  }
}

TEST(RegistryStoreTest, FileIsInTheExportSyntax) {
  TempDir dir;
  RegistryStore store(dir.path());
  RegistryKey values;
  values.Set("Folder", RegValue::String("C:\\Music \"x\""));
  values.Set("DestOutputFolderOpt", RegValue::Dword(199));
  const std::uint8_t bytes[] = {0x01, 0xAB, 0x00};
  values.Set("ID3Tag", RegValue::Binary(bytes, sizeof bytes));
  values.Set("Odd", Raw(2, {0x41, 0}));
  ASSERT_EQ(store.WriteValues(kKey, values), StoreResult::Ok);

  EXPECT_EQ(store.FilePath(), dir.File("registry.reg"));
  EXPECT_EQ(ReadFileBytes(store.FilePath()),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n"
            "\"Folder\"=\"C:\\\\Music \\\"x\\\"\"\n"
            "\"DestOutputFolderOpt\"=dword:000000c7\n"
            "\"ID3Tag\"=hex:01,ab,00\n"
            "\"Odd\"=hex(2):41,00\n");
}

TEST(RegistryStoreTest, ReadsAHandWrittenExport) {
  TempDir dir;
  RegistryStore store(dir.path());
  ASSERT_TRUE(WriteFileBytes(
      store.FilePath(),
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; written by hand\r\n"
      "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
      "\"Folder\"=\"elsewhere\"\r\n"
      "\r\n"
      "[hkey_current_user\\software\\velmora\\tarnwick\\options]\r\n"
      "  \"MP3BitRate\" = dword:C0\r\n"
      "\"ID3Tag\"=hex:01,02,03,\\\r\n"
      "  04,FF\r\n"
      "\"Expand\"=hex(2):41,00\r\n"
      "\"Folder\"=\"first\"\r\n"
      "\"folder\"=\"last wins\"\r\n"
      "@=\"default\"\r\n"
      "\"Empty\"=hex:\r\n"));

  RegistryKey key;
  ASSERT_EQ(store.ReadKey(kKey, key), StoreResult::Ok);
  ASSERT_NE(key.Query("mp3bitrate"), nullptr);
  EXPECT_EQ(*key.Query("MP3BitRate"), RegValue::Dword(192));
  EXPECT_EQ(*key.Query("ID3Tag"), Raw(REG_BINARY, {1, 2, 3, 4, 0xFF}));
  EXPECT_EQ(*key.Query("Expand"), Raw(2, {0x41, 0}));
  EXPECT_EQ(*key.Query("Folder"), RegValue::String("last wins"));
  EXPECT_EQ(*key.Query(""), RegValue::String("default"));
  EXPECT_EQ(*key.Query("Empty"), Raw(REG_BINARY, {}));
  EXPECT_EQ(key.Values().size(), 6u);

  RegistryKey other;
  ASSERT_EQ(store.ReadKey("Software\\Other", other), StoreResult::Ok);
  EXPECT_EQ(*other.Query("Folder"), RegValue::String("elsewhere"));
}

TEST(RegistryStoreTest, MissingFileOrKey) {
  TempDir dir;
  RegistryStore store(dir.path());
  RegistryKey key;
  key.Set("stale", RegValue::Dword(1));
  EXPECT_EQ(store.ReadKey(kKey, key), StoreResult::Missing);
  EXPECT_TRUE(key.Values().empty());

  ASSERT_TRUE(WriteFileBytes(store.FilePath(), "[HKEY_CURRENT_USER\\Software\\Other]\n"));
  EXPECT_EQ(store.ReadKey(kKey, key), StoreResult::Missing);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"registry.reg"});
}

TEST(RegistryStoreTest, DamagedFileIsReportedAndKeptAsideOnWrite) {
  const char* cases[] = {
      "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n\"Folder\"=\"no end\n",
      "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n\"Folder\"=\"bad \\n escape\"\n",
      "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n\"A\"=dword:123456789\n",
      "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n\"A\"=dword:12g4\n",
      "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n\"A\"=hex:01,2,xyz\n",
      "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n\"A\"=hex:01,\n",
      "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n\"A\"=hex:01,\\\n",
      "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n\"A\"=hex(zz):01\n",
      "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n\"A\"=-\n",
      "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n\"A\"=\"x\" trailing\n",
      "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\nA=dword:1\n",
      "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n\"A\" dword:1\n",
      "[-HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n",
      "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options\n",
      "\"A\"=dword:00000001\n",
      "garbage",
      "\xFF\xFE[\0H\0K\0",
  };
  for (const char* content : cases) {
    TempDir dir;
    RegistryStore store(dir.path());
    ASSERT_TRUE(WriteFileBytes(store.FilePath(), content));
    RegistryKey key;
    EXPECT_EQ(store.ReadKey(kKey, key), StoreResult::Damaged) << content;
    RegistryKey values;
    values.Set("FirstRun", RegValue::Dword(0));
    EXPECT_EQ(ReadFileBytes(store.FilePath()), content);  // a read changes nothing
    EXPECT_EQ(store.WriteValues(kKey, values), StoreResult::Ok) << content;
    EXPECT_EQ(ReadFileBytes(store.FilePath() + ".damaged-1"), content);
    ASSERT_EQ(store.ReadKey(kKey, key), StoreResult::Ok) << content;
    EXPECT_EQ(*key.Query("FirstRun"), RegValue::Dword(0));
    EXPECT_EQ(FilesIn(dir.path()),
              (std::vector<std::string>{"registry.reg", "registry.reg.damaged-1"}))
        << content;
  }
}

TEST(RegistryStoreTest, OversizedFileCountsAsDamaged) {
  TempDir dir;
  RegistryStore store(dir.path());
  const std::string big = "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n" +
                          std::string(2 << 20, ';');
  ASSERT_TRUE(WriteFileBytes(store.FilePath(), big));
  RegistryKey key;
  EXPECT_EQ(store.ReadKey(kKey, key), StoreResult::Damaged);
}

TEST(RegistryStoreTest, WriteKeepsOtherValuesAndKeys) {
  TempDir dir;
  RegistryStore store(dir.path());
  ASSERT_TRUE(WriteFileBytes(store.FilePath(),
                             "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Other]\n\"X\"=dword:00000001\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n"
                             "\"A\"=\"a\"\n\"B\"=dword:00000002\n"));
  RegistryKey values;
  values.Set("b", RegValue::Dword(3));
  values.Set("C", RegValue::String("c"));
  ASSERT_EQ(store.WriteValues(kKey, values), StoreResult::Ok);

  RegistryKey key;
  ASSERT_EQ(store.ReadKey(kKey, key), StoreResult::Ok);
  ASSERT_EQ(key.Values().size(), 3u);
  EXPECT_EQ(*key.Query("A"), RegValue::String("a"));
  EXPECT_EQ(*key.Query("B"), RegValue::Dword(3));
  EXPECT_EQ(*key.Query("C"), RegValue::String("c"));
  RegistryKey other;
  ASSERT_EQ(store.ReadKey("Software\\Other", other), StoreResult::Ok);
  EXPECT_EQ(*other.Query("X"), RegValue::Dword(1));
}

TEST(RegistryStoreTest, WriteCreatesTheFolderAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string folder = dir.File("config/Velmora/Tarnwick");
  RegistryStore store(folder + "/");
  RegistryKey values;
  values.Set("FirstRun", RegValue::Dword(0));
  for (int i = 0; i < 3; ++i) {
    values.Set("Count", RegValue::Dword(static_cast<std::uint32_t>(i)));
    ASSERT_EQ(store.WriteValues(kKey, values), StoreResult::Ok);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"registry.reg"});
  }
  EXPECT_EQ(store.FilePath(), folder + "/registry.reg");
  RegistryKey key;
  ASSERT_EQ(store.ReadKey(kKey, key), StoreResult::Ok);
  EXPECT_EQ(*key.Query("Count"), RegValue::Dword(2));
}

TEST(RegistryStoreTest, UnreadableOrUnwritablePlaces) {
  TempDir dir;
  RegistryKey values;
  values.Set("FirstRun", RegValue::Dword(0));
  RegistryKey key;

  // A folder where the file should be: it cannot be read, and stays.
  RegistryStore blocked(dir.File("blocked"));
  std::filesystem::create_directories(blocked.FilePath());
  EXPECT_EQ(blocked.ReadKey(kKey, key), StoreResult::Unreadable);
  EXPECT_EQ(blocked.WriteValues(kKey, values), StoreResult::Unreadable);
  EXPECT_TRUE(std::filesystem::is_directory(blocked.FilePath()));

  // A file where the folder should be: nothing can be written.
  ASSERT_TRUE(WriteFileBytes(dir.File("plain"), "x"));
  RegistryStore inFile(dir.File("plain"));
  EXPECT_EQ(inFile.ReadKey(kKey, key), StoreResult::Missing);
  EXPECT_EQ(inFile.WriteValues(kKey, values), StoreResult::WriteFailed);
  EXPECT_EQ(ReadFileBytes(dir.File("plain")), "x");

  // No folder at all.
  RegistryStore nowhere("");
  EXPECT_EQ(nowhere.ReadKey(kKey, key), StoreResult::Unreadable);
  EXPECT_EQ(nowhere.WriteValues(kKey, values), StoreResult::WriteFailed);
}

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

TEST(RegistryStoreTest, DefaultFolderFollowsTheConfigurationDirectory) {
  EnvironmentGuard config("XDG_CONFIG_HOME"), home("HOME");
  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_CONFIG_HOME", "/tmp/conf", 1);
  EXPECT_EQ(RegistryStore::DefaultFolder(), "/tmp/conf/Velmora/Tarnwick");
  ::setenv("XDG_CONFIG_HOME", "relative/conf", 1);
  EXPECT_EQ(RegistryStore::DefaultFolder(), "/home/someone/.config/Velmora/Tarnwick");
  ::setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(RegistryStore::DefaultFolder(), "/home/someone/.config/Velmora/Tarnwick");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(RegistryStore::DefaultFolder(), "/home/someone/.config/Velmora/Tarnwick");
}

}  // namespace
}  // namespace tarnwick
