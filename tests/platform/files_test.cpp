/*
 * Puts two questions about paths to real folders: whether a file of a given size can be held at a
 * path, with the reason when it cannot, and which file on disk a name with replaced bytes stands
 * for. The size checks that need a process limit or a small tmpfs run in a child, whose exit code
 * is all the parent gets to compare. The name lookups run as a table against one folder prepared
 * beforehand.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/child_process.h"
#include "support/fault_child.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::TempDir;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Exit codes of the children: 0 when every answer was as expected.
int Expect(bool fits, const std::string& path, std::uint64_t bytes, const char* reasonPart) {
  // The code 1 means the wrong answer and 2 a refusal for the wrong reason. The reason is looked
  // at only for an expected refusal, which is why callers expecting a fit pass "".
  std::string reason;
  const bool answer = CanHold(path, bytes, reason);
  if (answer != fits) return 1;
  if (!fits && reason.find(reasonPart) == std::string::npos) return 2;
  return 0;
}

TEST(CanHold, SmallFileFitsAndAnImpossibleOneDoesNot) {
  TempDir dir;
  std::string reason;
  EXPECT_TRUE(CanHold(dir.File("a.wav"), 4096, reason)) << reason;
  // This is the largest 64-bit value, so adding even one byte to it wraps to zero.
  EXPECT_FALSE(CanHold(dir.File("a.wav"), ~std::uint64_t{0}, reason));
  EXPECT_NE(reason.find("the target needs"), std::string::npos) << reason;
}

TEST(CanHold, ProcessFileSizeLimitIsNamed) {
  TempDir dir;
  const std::string path = dir.File("a.wav");
  const int code = test::RunWithFileSizeLimit(kMiB, [&] {
    const int below = Expect(true, path, kMiB / 2, "");
    // The 10 keeps the two answers apart: 1 or 2 means the half MiB question failed, 11 or 12 the
    // 2 MiB one, and 10 that both held.
    return below != 0 ? below : 10 + Expect(false, path, 2 * kMiB, "file size limit of 1.0 MiB");
  });
  EXPECT_EQ(code, 10);
}

TEST(CanHold, FreeSpaceOfTheFolderIsNamed) {
  TempDir dir;
  const std::string path = dir.File("a.wav");
  const int code = test::RunInOwnMountNamespace([&] {
    // This leaves before either question is put, so that a system without such namespaces leads to
    // a skipped test and not to a failed one.
    if (!test::MountTmpfs(dir.path(), 4 * kMiB)) return test::kChildNotSetUp;
    const int below = Expect(true, path, kMiB, "");
    return below != 0 ? below : 10 + Expect(false, path, 8 * kMiB, "are free in its folder");
  });
  if (code == test::kChildNotSetUp) GTEST_SKIP() << "no private mount namespace with a tmpfs here";
  EXPECT_EQ(code, 10);
}

// A file name that is not UTF-8 comes back from a toolkit's dialog with
// U+FFFD in place of its bytes; the path on disk is found again.
TEST(FindPathShownAs, FindsNamesThatAreNotUtf8) {
  TempDir dir;
  const std::string kR = "\xEF\xBF\xBD";
  // A hex escape takes in every hex digit that follows it. The dot ends this one; a letter from a
  // to f there would become part of the byte.
  ASSERT_TRUE(test::WriteFileBytes(dir.File("caf\xE9.ogg"), "x"));
  ASSERT_TRUE(test::WriteFileBytes(dir.File("plain.ogg"), "x"));
  ASSERT_EQ(::mkdir(dir.File("d\xFCr").c_str(), 0755), 0);
  ASSERT_TRUE(test::WriteFileBytes(dir.File("d\xFCr/x\xFF\xFEy.wav"), "x"));
  // The two twins differ only in the bytes E8 and E9, and each of these is shown as one U+FFFD.
  ASSERT_TRUE(test::WriteFileBytes(dir.File("twin\xE8.ogg"), "x"));
  ASSERT_TRUE(test::WriteFileBytes(dir.File("twin\xE9.ogg"), "x"));
  const struct {
    const char* name;
    std::string shown;
    std::optional<std::string> found;
  } cases[] = {
      {"an existing path is itself", dir.File("plain.ogg"), dir.File("plain.ogg")},
      {"one replaced byte", dir.File("caf" + kR + ".ogg"), dir.File("caf\xE9.ogg")},
      {"a replaced folder and a file with a run of bad bytes, one U+FFFD a byte",
       dir.File("d" + kR + "r/x" + kR + kR + "y.wav"), dir.File("d\xFCr/x\xFF\xFEy.wav")},
      {"the same with one U+FFFD for the run", dir.File("d" + kR + "r/x" + kR + "y.wav"),
       dir.File("d\xFCr/x\xFF\xFEy.wav")},
      {"two names shown alike are no answer", dir.File("twin" + kR + ".ogg"), std::nullopt},
      {"a missing name without U+FFFD", dir.File("gone.ogg"), std::nullopt},
      {"a missing name with U+FFFD", dir.File("gone" + kR + ".ogg"), std::nullopt},
      {"a relative path", "caf" + kR + ".ogg", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FindPathShownAs(c.shown), c.found) << c.name;
}

}  // namespace
}  // namespace tarnwick
