/*
 * Checks how a Windows shortcut file leads to a file on this system. Each case writes a link into
 * a temporary folder, resolves it and compares both the answer and the resulting path, which must
 * be empty on failure. Damaged links are made by changing or cutting the bytes of a good one.
 */
#include "platform/shortcut.h"

#include <gtest/gtest.h>

#include "support/lnk_maker.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::TempDir;
using test::WriteFileBytes;
using test::WriteShortcut;

TEST(ShortcutTest, ResolvesRelativeThenLocalPath) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.File("song.mp3"), "x"));
  ASSERT_TRUE(WriteFileBytes(dir.File("other.ogg"), "x"));
  struct Case {
    const char* name;
    std::string relative, local, expected;
  };
  // Relative paths start from the link's folder, and backslashes become slashes. The path is not
  // tidied, so ".\song.mp3" keeps its "./" in the result.
  const Case cases[] = {
      {"relative with backslashes", ".\\song.mp3", "", dir.File("./song.mp3")},
      {"local path only", "", dir.File("song.mp3"), dir.File("song.mp3")},
      {"relative wins over local", ".\\other.ogg", dir.File("song.mp3"), dir.File("./other.ogg")},
      {"dangling relative falls back to local", "gone.mp3", dir.File("song.mp3"),
       dir.File("song.mp3")},
      {"points nowhere", "gone.mp3", "C:\\Music\\gone.mp3", ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteShortcut(dir.File("link.lnk"), c.relative, c.local)) << c.name;
    std::string result = "stale";
    // An empty expected path also stands for an expected refusal.
    EXPECT_EQ(ResolveShortcut(dir.File("link.lnk"), result), !c.expected.empty()) << c.name;
    EXPECT_EQ(result, c.expected) << c.name;
  }
}

TEST(ShortcutTest, DamagedOrTruncatedShortcutsAreRefused) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.File("song.mp3"), "x"));
  const std::string good = test::MakeShortcutBytes("song.mp3", dir.File("song.mp3"));
  std::string wrongClsid = good;
  // Offset 5 lies in the class identifier, which follows the four-byte header size.
  wrongClsid[5] = 0x55;
  // A LinkInfo size far beyond the file: liblnk would allocate what it says.
  std::string hugeLinkInfo = good;
  // The header takes 0x4C = 76 bytes and the size after it is little-endian, so this sets its
  // highest byte and claims at least 0x7F000000 bytes, almost 2 GiB.
  hugeLinkInfo[0x4C + 3] = 0x7F;
  std::string hugeExtraBlock = good;
  // The last four bytes now announce a block of 0x40000000 bytes, or 1 GiB. The explicit length is
  // needed because the literal starts with NULs.
  hugeExtraBlock.replace(hugeExtraBlock.size() - 4, 4, std::string("\x00\x00\x00\x40", 4));
  // Cutting at 40 ends inside the 76-byte header, and cutting at 90 ends 14 bytes after it.
  const std::string cases[] = {"",           "not a shortcut at all", good.substr(0, 40),
                               good.substr(0, 90), wrongClsid,       hugeLinkInfo,
                               hugeExtraBlock};
  for (const auto& bytes : cases) {
    ASSERT_TRUE(WriteFileBytes(dir.File("bad.lnk"), bytes));
    std::string result = "stale";
    EXPECT_FALSE(ResolveShortcut(dir.File("bad.lnk"), result)) << bytes.size();
    EXPECT_TRUE(result.empty());
  }
  std::string result;
  EXPECT_FALSE(ResolveShortcut(dir.File("missing.lnk"), result));
}

}  // namespace
}  // namespace tarnwick
