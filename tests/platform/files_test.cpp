#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdint>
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
  EXPECT_FALSE(CanHold(dir.File("a.wav"), ~std::uint64_t{0}, reason));
  EXPECT_NE(reason.find("the target needs"), std::string::npos) << reason;
}

TEST(CanHold, ProcessFileSizeLimitIsNamed) {
  TempDir dir;
  const std::string path = dir.File("a.wav");
  const int code = test::RunWithFileSizeLimit(kMiB, [&] {
    const int below = Expect(true, path, kMiB / 2, "");
    return below != 0 ? below : 10 + Expect(false, path, 2 * kMiB, "file size limit of 1.0 MiB");
  });
  EXPECT_EQ(code, 10);
}

TEST(CanHold, FreeSpaceOfTheFolderIsNamed) {
  TempDir dir;
  const std::string path = dir.File("a.wav");
  const int code = test::RunInOwnMountNamespace([&] {
    if (!test::MountTmpfs(dir.path(), 4 * kMiB)) return test::kChildNotSetUp;
    const int below = Expect(true, path, kMiB, "");
    return below != 0 ? below : 10 + Expect(false, path, 8 * kMiB, "are free in its folder");
  });
  if (code == test::kChildNotSetUp) GTEST_SKIP() << "no private mount namespace with a tmpfs here";
  EXPECT_EQ(code, 10);
}

}  // namespace
}  // namespace tarnwick
