#include "platform/temp_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "support/temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

int CountEntries(const std::string& folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

TEST(TempTarget, CreatesHiddenPartFileBesideTheTarget) {
  TempDir dir;
  TempTarget temp;
  ASSERT_TRUE(temp.Create(dir.File("a.mp3")));
  const fs::path p(temp.Path());
  EXPECT_EQ(p.parent_path().string(), dir.path());
  const std::string name = p.filename().string();
  EXPECT_EQ(name.rfind(".a.mp3.", 0), 0u) << name;
  EXPECT_EQ(name.size(), std::string(".a.mp3.XXXXXX.part").size()) << name;
  EXPECT_EQ(name.substr(name.size() - 5), ".part");
  EXPECT_TRUE(fs::is_regular_file(p));
  EXPECT_EQ(fs::file_size(p), 0u);
  EXPECT_FALSE(fs::exists(dir.File("a.mp3")));
}

TEST(TempTarget, NewFileGetsTheUsualPermissions) {
  TempDir dir;
  const mode_t mask = ::umask(022);
  TempTarget temp;
  ASSERT_TRUE(temp.Create(dir.File("a.ogg")));
  ASSERT_TRUE(WriteFileBytes(temp.Path(), "x"));
  ASSERT_EQ(temp.Commit(CommitMode::NoReplace), CommitResult::Done);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("a.ogg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(TempTarget, TwoTemporariesForOneTargetDiffer) {
  TempDir dir;
  TempTarget a, b;
  ASSERT_TRUE(a.Create(dir.File("a.wav")));
  ASSERT_TRUE(b.Create(dir.File("a.wav")));
  EXPECT_NE(a.Path(), b.Path());
}

TEST(TempTarget, VeryLongNameStillFits) {
  TempDir dir;
  const std::string name = std::string(251, 'n') + ".mp3";  // 255 bytes, the limit
  TempTarget temp;
  ASSERT_TRUE(temp.Create(dir.File(name)));
  ASSERT_TRUE(WriteFileBytes(temp.Path(), "data"));
  ASSERT_EQ(temp.Commit(CommitMode::NoReplace), CommitResult::Done);
  EXPECT_EQ(ReadFileBytes(dir.File(name)), "data");
}

TEST(TempTarget, UnwritableFolderFailsToCreate) {
  TempTarget temp;
  EXPECT_FALSE(temp.Create("/proc/a.mp3"));
  EXPECT_TRUE(temp.Path().empty());
  TempDir dir;
  EXPECT_FALSE(temp.Create(dir.File("missing/a.mp3")));
}

// What each commit mode does with the final name, and what stays on disk.
struct CommitCase {
  const char* name;
  const char* existing;  // content already at the final name, or null
  bool existingIsFolder;
  CommitMode mode;
  CommitResult result;
  const char* finalContent;  // expected at the final name afterwards (null: folder)
};
void PrintTo(const CommitCase& c, std::ostream* os) { *os << c.name; }

class TempTargetCommit : public ::testing::TestWithParam<CommitCase> {};

TEST_P(TempTargetCommit, MovesOnlyAsAllowed) {
  const CommitCase& c = GetParam();
  TempDir dir;
  const std::string target = dir.File("a.mp3");
  if (c.existing) {
    ASSERT_TRUE(WriteFileBytes(target, c.existing));
  }
  if (c.existingIsFolder) {
    ASSERT_TRUE(fs::create_directory(target));
  }
  {
    TempTarget temp;
    ASSERT_TRUE(temp.Create(target));
    ASSERT_TRUE(WriteFileBytes(temp.Path(), "new"));
    EXPECT_EQ(temp.Commit(c.mode), c.result);
    if (c.result == CommitResult::Done) {
      EXPECT_TRUE(temp.Path().empty());
    } else {
      EXPECT_EQ(ReadFileBytes(temp.Path()), "new");  // kept until discarded
    }
  }
  if (c.finalContent) {
    EXPECT_EQ(ReadFileBytes(target), c.finalContent);
  } else {
    EXPECT_TRUE(fs::is_directory(target));
  }
  EXPECT_EQ(CountEntries(dir.path()), 1) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TempTargetCommit,
    ::testing::Values(
        CommitCase{"ReplaceNew", nullptr, false, CommitMode::Replace, CommitResult::Done, "new"},
        CommitCase{"ReplaceExisting", "old", false, CommitMode::Replace, CommitResult::Done, "new"},
        CommitCase{"ReplaceFolder", nullptr, true, CommitMode::Replace, CommitResult::Failed, nullptr},
        CommitCase{"NoReplaceNew", nullptr, false, CommitMode::NoReplace, CommitResult::Done, "new"},
        CommitCase{"NoReplaceExisting", "old", false, CommitMode::NoReplace,
                   CommitResult::TargetTaken, "old"},
        CommitCase{"NoReplaceFolder", nullptr, true, CommitMode::NoReplace,
                   CommitResult::TargetTaken, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TempTarget, DiscardedWhenNotCommitted) {
  TempDir dir;
  std::string path;
  {
    TempTarget temp;
    ASSERT_TRUE(temp.Create(dir.File("a.ogg")));
    path = temp.Path();
    ASSERT_TRUE(WriteFileBytes(path, "partial"));
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(CountEntries(dir.path()), 0);
}

}  // namespace
}  // namespace tarnwick
