/*
 * Checks how output is written to a hidden file beside its target and then moved to the final
 * name, or removed when it is not committed. The tests follow that order of create, write and
 * commit, and look at the folder afterwards for leftovers. Files left by processes that died are
 * covered with real child processes, because a sweep has to tell a dead writer's file from one
 * still in use. Pipes keep parent and child in step, so no test depends on timing.
 */
#include "platform/temp_target.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Hidden files are counted too, so a temporary file left behind shows up here.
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
  // Six characters replace the Xs, so the name is 7 + 6 + 5 = 18 bytes long.
  EXPECT_EQ(name.size(), std::string(".a.mp3.XXXXXX.part").size()) << name;
  EXPECT_EQ(name.substr(name.size() - 5), ".part");
  EXPECT_TRUE(fs::is_regular_file(p));
  EXPECT_EQ(fs::file_size(p), 0u);
  EXPECT_FALSE(fs::exists(dir.File("a.mp3")));
}

TEST(TempTarget, NewFileGetsTheUsualPermissions) {
  TempDir dir;
  // With this mask a new file gets 0666 less 022, which is 0644, whatever the mask of the test run
  // was. The mask belongs to the whole process, so it is put back afterwards.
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
  // Both are alive at once, so the second must find a name the first has not taken.
  TempTarget a, b;
  ASSERT_TRUE(a.Create(dir.File("a.wav")));
  ASSERT_TRUE(b.Create(dir.File("a.wav")));
  EXPECT_NE(a.Path(), b.Path());
}

TEST(TempTarget, VeryLongNameStillFits) {
  TempDir dir;
  // The leading dot, the six characters with their dot and ".part" add 13 bytes, which would make
  // 268. The temporary name therefore has to be shortened, while the commit still gives the file
  // its full name.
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
  // The same object can be asked again after a failed Create, which left its path empty.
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
// Googletest finds this function by its name and argument type; without it a failure would show
// the case as raw bytes.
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
    // The inner scope destroys the object before the folder is looked at. A refused commit leaves
    // the temporary file in place, and only the destructor removes it.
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
  // The target, old or new, is the one entry that may remain.
  EXPECT_EQ(CountEntries(dir.path()), 1) << "a temporary file was left behind";
}

// An existing folder is refused in both modes but with different results: Replace tries the move
// and fails, while NoReplace reports the name as taken, just as it does for a file.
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

// ---------------------------------------------------------------------------
// Temporary files left by killed conversions.

// A child process that creates a temporary file for `finalPath` the way a
// conversion does and writes into it. With `killed` it then dies by
// SIGKILL, cleaning nothing up; otherwise it keeps running, holding the
// file, until Release.
class WriterChild {
 public:
  // The child sends the path as one line once the file is written, so a line received means the
  // file is complete. If the pipes, the fork or the child's own work fails, no line arrives and
  // Path stays empty. The parent closes its copy of the child's writing end, as its read would
  // otherwise never end after a failure.
  WriterChild(const std::string& finalPath, bool killed) {
    int toParent[2], toChild[2];
    if (::pipe(toParent) != 0 || ::pipe(toChild) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(toParent[0]);
      ::close(toChild[1]);
      TempTarget temp;
      // The code after the fork leaves through _exit or the signal, so the child never returns
      // into the test program.
      if (!temp.Create(finalPath) || !WriteFileBytes(temp.Path(), "partial audio")) ::_exit(2);
      const std::string line = temp.Path() + "\n";
      if (::write(toParent[1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        ::_exit(3);
      if (killed) ::raise(SIGKILL);
      char c;
      // This blocks until the parent closes its end and read returns 0. It works only because the
      // child has closed its own copy of that end above.
      while (::read(toChild[0], &c, 1) > 0) {
      }
      ::_exit(0);  // as a crash would: no destructor removes the file
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    m_release = toChild[1];
    char c;
    while (::read(toParent[0], &c, 1) == 1 && c != '\n') m_path += c;
    ::close(toParent[0]);
    // The constructor returns only when the child is dead, so its open files and locks are gone
    // before a sweep looks at the folder.
    if (killed) Wait();
  }
  ~WriterChild() { Release(); }

  // The temporary file's path; empty when the child could not make it.
  const std::string& Path() const { return m_path; }

  void Release() {
    // Closing the pipe must come before the wait, because it is what lets the child finish; the
    // other way round both would wait forever.
    if (m_release >= 0) ::close(m_release);
    m_release = -1;
    Wait();
  }

 private:
  void Wait() {
    if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
    // Forgetting the process makes a second call harmless, as when the destructor runs after
    // Release.
    m_pid = -1;
  }

  pid_t m_pid = -1;
  int m_release = -1;
  std::string m_path;
};

TEST(RemoveStaleTempFiles, RemovesWhatAKilledWriterLeftAndKeepsALiveOne) {
  TempDir dir;
  WriterChild killed(dir.File("a.mp3"), true);
  WriterChild live(dir.File("b.mp3"), false);
  // This file belongs to the sweeping process itself, which must spare it too. It is made after
  // both forks, so neither child inherits it.
  TempTarget mine;
  ASSERT_TRUE(mine.Create(dir.File("c.mp3")));
  ASSERT_FALSE(killed.Path().empty());
  ASSERT_FALSE(live.Path().empty());
  ASSERT_TRUE(fs::exists(killed.Path())) << "the killed child cleaned up after all";

  // Three files match the name's form, but only the one whose writer is dead is counted and
  // removed.
  EXPECT_EQ(RemoveStaleTempFiles(dir.path()), 1u);
  EXPECT_FALSE(fs::exists(killed.Path()));
  EXPECT_EQ(ReadFileBytes(live.Path()), "partial audio");
  EXPECT_TRUE(fs::exists(mine.Path()));

  // Once its writer is gone, the other file is a leftover too.
  live.Release();
  EXPECT_EQ(RemoveStaleTempFiles(dir.path()), 1u);
  EXPECT_FALSE(fs::exists(live.Path()));
  EXPECT_TRUE(fs::exists(mine.Path()));
}

// Only regular files of exactly the temporary name's form are ours.
TEST(RemoveStaleTempFiles, KeepsEverythingElse) {
  TempDir dir;
  const std::vector<std::string> ours = {".a.mp3.Ab3dEf.part", ".x.y z.wav.000000.part",
                                         ".-.zzzzzz.part"};
  // Each name misses the form in one way: five or seven characters in place of six, one that is
  // neither letter nor digit, no leading dot, nothing between the dots, another suffix or its
  // capitals, or an underscore for the dot.
  const std::vector<std::string> foreign = {
      ".a.mp3.Ab3dE.part",     ".a.mp3.Ab3dEfg.part", ".a.mp3.Ab3d-f.part",
      "a.mp3.Ab3dEf.part",     "..Ab3dEf.part",       ".a.mp3.Ab3dEf.part.bak",
      ".a.mp3.Ab3dEf.PART",    ".a.mp3_Ab3dEf.part",  ".a.mp3.Ab3dEf.parts",
      "keep.txt"};
  for (const auto& name : ours) ASSERT_TRUE(WriteFileBytes(dir.File(name), "x")) << name;
  for (const auto& name : foreign) ASSERT_TRUE(WriteFileBytes(dir.File(name), "x")) << name;
  ASSERT_TRUE(fs::create_directory(dir.File(".d.mp3.Ab3dEf.part")));
  // The link's own name fits the form, but neither the link nor the file it points to may go.
  fs::create_symlink(dir.File("keep.txt"), dir.File(".l.mp3.Ab3dEf.part"));
  ASSERT_TRUE(fs::create_directory(dir.File("sub")));
  ASSERT_TRUE(WriteFileBytes(dir.File("sub/.s.mp3.Ab3dEf.part"), "x"));

  EXPECT_EQ(RemoveStaleTempFiles(dir.path()), ours.size());
  for (const auto& name : ours) EXPECT_FALSE(fs::exists(dir.File(name))) << name;
  for (const auto& name : foreign) EXPECT_EQ(ReadFileBytes(dir.File(name)), "x") << name;
  EXPECT_TRUE(fs::is_directory(dir.File(".d.mp3.Ab3dEf.part")));
  EXPECT_TRUE(fs::is_symlink(dir.File(".l.mp3.Ab3dEf.part")));
  EXPECT_EQ(ReadFileBytes(dir.File("sub/.s.mp3.Ab3dEf.part")), "x") << "only the folder itself";
  // A folder that does not exist counts as nothing removed and is no error.
  EXPECT_EQ(RemoveStaleTempFiles(dir.File("missing")), 0u);
}

TEST(TempFolderSweep, SweepsEachFolderOnce) {
  TempDir dir;
  const std::string stale = dir.File(".a.mp3.Ab3dEf.part");
  ASSERT_TRUE(WriteFileBytes(stale, "x"));
  TempFolderSweep sweep;
  sweep.SweepFolderOf(dir.File("a.mp3"));
  EXPECT_FALSE(fs::exists(stale));
  ASSERT_TRUE(WriteFileBytes(stale, "x"));
  // A different file in the same folder does not start a second sweep, so the file put back above
  // stays. What counts is the folder and not the target's name.
  sweep.SweepFolderOf(dir.File("b.mp3"));
  EXPECT_TRUE(fs::exists(stale)) << "the folder was swept twice in one batch";
}

}  // namespace
}  // namespace tarnwick
