/*
 * Checks the reading of one key's values out of a registry export in text form. Each test writes
 * an export into a temporary folder, has it read into a key object and compares the values found
 * there, along with the list of skipped lines or the returned status. A line that cannot be read
 * costs only itself, while a missing file, a missing key or an oversized file shows in the status.
 */
#include "platform/registry_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::TempDir;
using test::WriteFileBytes;

constexpr const char* kKey = "Software\\Velmora\\Tarnwick\\Options";
// The caller's key path has no root in it; in the file the same path follows HKEY_CURRENT_USER.
constexpr const char* kHeading = "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n";

// Builds the expected value from a type number and its bytes, for types that have no maker of
// their own here.
RegValue Raw(std::uint32_t type, std::vector<std::uint8_t> data) {
  RegValue v;
  v.type = type;
  v.data = std::move(data);
  return v;
}

TEST(RegistryExportTest, ReadsAHandWrittenExport) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  // The heading differs from the requested key in case and must still match. C0 is 12 * 16 = 192.
  // The backslash after 03 carries the list on to the next line, which gives the five bytes 1, 2,
  // 3, 4 and 255. The number in hex(2) becomes the value's type.
  ASSERT_TRUE(WriteFileBytes(path,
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
                             "\"folder\"=\"last \\\"wins\\\"\"\r\n"
                             "@=\"default\"\r\n"
                             "\"Empty\"=hex:\r\n"));

  RegistryKey key;
  std::vector<StoreProblem> problems;
  ASSERT_TRUE(ReadRegistryExport(path, kKey, key, &problems));
  EXPECT_TRUE(problems.empty());
  // Query returns null for a name it does not hold, so this is checked before the results are
  // dereferenced.
  ASSERT_NE(key.Query("mp3bitrate"), nullptr);
  EXPECT_EQ(*key.Query("MP3BitRate"), RegValue::Dword(192));
  EXPECT_EQ(*key.Query("ID3Tag"), Raw(REG_BINARY, {1, 2, 3, 4, 0xFF}));
  EXPECT_EQ(*key.Query("Expand"), Raw(2, {0x41, 0}));
  EXPECT_EQ(*key.Query("Folder"), RegValue::String("last \"wins\""));
  // The @ line is the key's default value, kept under the empty name.
  EXPECT_EQ(*key.Query(""), RegValue::String("default"));
  EXPECT_EQ(*key.Query("Empty"), Raw(REG_BINARY, {}));
  // The file has seven value lines under this key, but "Folder" and "folder" are one name, and the
  // later line wins.
  EXPECT_EQ(key.Values().size(), 6u);

  // The same file read for its other key gives only that key's Folder. The null shows that a
  // caller may do without the list of problems.
  RegistryKey other;
  ASSERT_TRUE(ReadRegistryExport(path, "Software\\Other", other, nullptr));
  EXPECT_EQ(*other.Query("Folder"), RegValue::String("elsewhere"));
}

struct BadLine {
  const char* what;
  std::string line;
};

class RegistryExportBadLineTest : public ::testing::TestWithParam<BadLine> {};

// A line that cannot be read is reported with its number; the values before
// and after it are kept.
TEST_P(RegistryExportBadLineTest, IsReportedAndSkipped) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  ASSERT_TRUE(WriteFileBytes(path, std::string(kHeading) + "\"Before\"=dword:00000001\n" +
                                       GetParam().line + "\n\"After\"=dword:00000002\n"));
  RegistryKey key;
  std::vector<StoreProblem> problems;
  ASSERT_TRUE(ReadRegistryExport(path, kKey, key, &problems));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].line, 3u);
  EXPECT_FALSE(problems[0].reason.empty());
  EXPECT_EQ(*key.Query("Before"), RegValue::Dword(1));
  ASSERT_NE(key.Query("After"), nullptr);
  EXPECT_EQ(*key.Query("After"), RegValue::Dword(2));
}

// The names serve as test names unchanged, so they must be free of blanks and punctuation.
// DwordTooLong has nine digits, one more than 32 bits can take. Deletion is valid in an export,
// but it holds no value to read and is reported like the rest.
INSTANTIATE_TEST_SUITE_P(
    Lines, RegistryExportBadLineTest,
    ::testing::Values(BadLine{"UnclosedText", "\"Folder\"=\"no end"},
                      BadLine{"UnknownEscape", "\"Folder\"=\"bad \\n escape\""},
                      BadLine{"DwordTooLong", "\"A\"=dword:123456789"},
                      BadLine{"DwordNotHex", "\"A\"=dword:12g4"},
                      BadLine{"HexNotHex", "\"A\"=hex:01,2,xyz"},
                      BadLine{"HexEndsInComma", "\"A\"=hex:01,"},
                      BadLine{"BadType", "\"A\"=hex(zz):01"}, BadLine{"Deletion", "\"A\"=-"},
                      BadLine{"TrailingText", "\"A\"=\"x\" trailing"},
                      BadLine{"UnquotedName", "A=dword:1"}, BadLine{"NoEquals", "\"A\" dword:1"},
                      BadLine{"Garbage", "garbage"}),
    [](const ::testing::TestParamInfo<BadLine>& info) { return std::string(info.param.what); });

TEST(RegistryExportTest, MissingFileOrKeyAndOversizedFile) {
  TempDir dir;
  RegistryKey key;
  EXPECT_EQ(ReadRegistryExport(dir.File("none.reg"), kKey, key, nullptr).code,
            StoreResult::Missing);
  ASSERT_TRUE(WriteFileBytes(dir.File("other.reg"), "[HKEY_CURRENT_USER\\Software\\Other]\n"));
  EXPECT_EQ(ReadRegistryExport(dir.File("other.reg"), kKey, key, nullptr).code,
            StoreResult::Missing);
  // The heading is the right one and what follows it is 65 MiB of comment, so only the size can be
  // the reason for the refusal.
  ASSERT_TRUE(WriteFileBytes(dir.File("big.reg"), kHeading + std::string(65 << 20, ';')));
  const StoreStatus big = ReadRegistryExport(dir.File("big.reg"), kKey, key, nullptr);
  EXPECT_EQ(big.code, StoreResult::Damaged);
  EXPECT_NE(big.reason.find("big.reg"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
