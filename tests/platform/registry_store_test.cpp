/*
 * Checks the options file from end to end: the paths derived from a folder, reading a section into
 * entries with line numbers, writing values into existing text, and marking skipped lines. Most
 * tests put exact bytes on disk, make one or two calls on a store and compare the whole file or
 * section afterwards, since a write must leave other lines alone. Reading reports stray lines and
 * goes on, while writing is refused as a whole when one value does not fit. The last test changes
 * the environment that the default folder is taken from and has guards put it back.
 */
#include "platform/registry_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
using Values = std::vector<std::pair<std::string, std::string>>;

// Directory order is not specified, so the names are sorted before they are compared. With the
// error code, a folder that cannot be opened gives an empty list and no exception.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// "name=value@line" for each entry, to compare whole sections at once.
std::vector<std::string> Describe(const std::vector<StoreEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries)
    out.push_back(e.name + "=" + e.value + "@" + std::to_string(e.line));
  return out;
}

TEST(RegistryStoreTest, FileNamesFollowTheFolder) {
  TempDir dir;
  // The slash at the end of the folder must not show up doubled in the paths.
  RegistryStore store(dir.path() + "/");
  EXPECT_EQ(store.FilePath(), dir.File("Tarnwick.conf"));
  EXPECT_EQ(store.LegacyFilePath(), dir.File("registry.reg"));
  EXPECT_EQ(store.LegacyBackupPath(), dir.File("Tarnwick.reg.bak"));
}

TEST(RegistryStoreTest, NewFileHoldsOneSectionOfNameValueLines) {
  TempDir dir;
  // Neither level of this folder exists yet; the write has to create both.
  const std::string folder = dir.File("config/Velmora");
  RegistryStore store(folder);
  ASSERT_TRUE(store.WriteValues("Options", {{"Folder", "/home/me/Music/"}, {"MP3BitRate", "128"}}));
  EXPECT_EQ(ReadFileBytes(store.FilePath()),
            "; Tarnwick's options, one Name=value a line. Lines starting with ; are comments.\n"
            "[Options]\n"
            "Folder=/home/me/Music/\n"
            "MP3BitRate=128\n");
  EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"Tarnwick.conf"});  // no temporary file left

  std::vector<StoreEntry> entries;
  ASSERT_TRUE(store.ReadSection("options", entries));
  EXPECT_EQ(Describe(entries),
            (std::vector<std::string>{"Folder=/home/me/Music/@3", "MP3BitRate=128@4"}));
}

TEST(RegistryStoreTest, ReadsAHandWrittenFile) {
  TempDir dir;
  RegistryStore store(dir.path());
  // A name ends at the first =, so "Folder=/a=b/" has the value "/a=b/". Blanks around headings,
  // names and values are dropped. The second [Options] adds to the first, and both spellings of
  // MP3BitRate come back as separate entries in file order. The last line counts without a line
  // end.
  ASSERT_TRUE(WriteFileBytes(store.FilePath(),
                             "\xEF\xBB\xBF; comment\r\n"
                             "# another\r\n"
                             "\r\n"
                             "[Other]\r\n"
                             "MP3BitRate=8\r\n"
                             "  [ options ]  \r\n"
                             "  MP3BitRate  =  192  \r\n"
                             "Folder=/a=b/\r\n"
                             "Empty=\r\n"
                             "[Options]\n"
                             "mp3bitrate=256"));
  std::vector<StoreEntry> entries;
  std::vector<StoreProblem> problems;
  ASSERT_TRUE(store.ReadSection("Options", entries, &problems));
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(Describe(entries), (std::vector<std::string>{"MP3BitRate=192@7", "Folder=/a=b/@8",
                                                         "Empty=@9", "mp3bitrate=256@11"}));
}

TEST(RegistryStoreTest, LinesThatAreNotValuesAreReportedAndTheRestIsRead) {
  TempDir dir;
  RegistryStore store(dir.path());
  ASSERT_TRUE(WriteFileBytes(store.FilePath(),
                             "Loose=1\n"     // 1: before any section
                             "[Options]\n"   // 2
                             "A=1\n"         // 3
                             "just words\n"  // 4
                             "=no name\n"    // 5
                             "B=2\n"         // 6
                             "[Broken\n"     // 7
                             "C=3\n"         // 8: outside any section
                             "[Options]\n"   // 9
                             "D=4\n"));      // 10
  std::vector<StoreEntry> entries;
  std::vector<StoreProblem> problems;
  ASSERT_TRUE(store.ReadSection("Options", entries, &problems));
  EXPECT_EQ(Describe(entries), (std::vector<std::string>{"A=1@3", "B=2@6", "D=4@10"}));
  std::vector<std::size_t> lines;
  for (const auto& p : problems) {
    lines.push_back(p.line);
    EXPECT_FALSE(p.reason.empty());
  }
  EXPECT_EQ(lines, (std::vector<std::size_t>{1, 4, 5, 7, 8}));
}

// Marked once, a skipped line is not reported again, and stays as it is:
// without the comments the file is what it was, Windows line ends included.
TEST(RegistryStoreTest, ReportedLinesAreMarkedOnceAndKept) {
  TempDir dir;
  RegistryStore store(dir.path());
  const std::string before =
      "Loose=1\r\n"     // 1: before any section
      "[Options]\r\n"   // 2
      "A=1\r\n"         // 3
      "just words\r\n"  // 4
      "[Broken\r\n"     // 5
      "C=3\r\n"         // 6: outside any section
      "[Options]\r\n"   // 7
      "D=4\r\n";        // 8
  ASSERT_TRUE(WriteFileBytes(store.FilePath(), before));
  std::vector<StoreEntry> entries;
  std::vector<StoreProblem> problems;
  ASSERT_TRUE(store.ReadSection("Options", entries, &problems));
  ASSERT_EQ(problems.size(), 4u);

  ASSERT_TRUE(store.MarkReportedLines());
  const std::string marked = ReadFileBytes(store.FilePath());
  std::string kept;
  std::size_t comments = 0;
  // Each piece runs up to and including its line break, so the kept pieces join up to the exact
  // original bytes. This relies on the file ending in a line break, as the text above does;
  // without one, find gives npos and the added 1 turns it into 0.
  for (std::size_t at = 0; at < marked.size();) {
    const std::size_t end = marked.find('\n', at) + 1;
    const std::string line = marked.substr(at, end - at);
    // With 0 as the position, rfind can match only at the start of the line.
    if (line.rfind("; Tarnwick skips the next line: ", 0) == 0) {
      ++comments;
      // The comment must end the way the file's own lines do.
      EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    } else {
      kept += line;
    }
    at = end;
  }
  EXPECT_EQ(comments, 4u);
  EXPECT_EQ(kept, before);
  EXPECT_NE(marked.find("; Tarnwick skips the next line: a value outside any [section]\r\nLoose=1"),
            std::string::npos)
      << marked;

  // The list is emptied first, so that what it holds afterwards comes from the second read alone.
  problems.clear();
  ASSERT_TRUE(store.ReadSection("Options", entries, &problems));
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(Describe(entries), (std::vector<std::string>{"A=1@4", "D=4@12"}));
  // A second mark finds nothing to do; a new stray line is reported.
  ASSERT_TRUE(store.MarkReportedLines());
  EXPECT_EQ(ReadFileBytes(store.FilePath()), marked);
  ASSERT_TRUE(WriteFileBytes(store.FilePath(), "New=2\n" + marked));
  ASSERT_TRUE(store.ReadSection("Options", entries, &problems));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].line, 1u);
}

// A read-only store is never replaced, not even by a write that would move
// an oversized one aside; a writable one keeps its mode.
TEST(RegistryStoreTest, ReadOnlyFileIsKeptAndAReplacedOneKeepsItsMode) {
  TempDir dir;
  RegistryStore store(dir.path());
  for (const bool big : {false, true}) {
    SCOPED_TRACE(big ? "oversized" : "small");
    // The 65 MiB of semicolons lift the file over the 64 MiB limit, where a write to a writable
    // file would move it aside.
    const std::string before = "Loose=1\n[Options]\nA=1\n" + std::string(big ? 65 << 20 : 0, ';');
    ASSERT_TRUE(WriteFileBytes(store.FilePath(), before));
    ASSERT_EQ(::chmod(store.FilePath().c_str(), 0444), 0);
    // Both calls are made while the list is built, before the first pass of the loop, so the
    // checks after it see the file as it is after both refusals.
    for (const StoreStatus& refused :
         {store.WriteValues("Options", {{"A", "2"}}), store.MarkReportedLines()}) {
      EXPECT_EQ(refused.code, StoreResult::WriteFailed);
      EXPECT_EQ(refused.reason, store.FilePath() + " is read-only, so it is not replaced");
    }
    // Comparing down to a bool keeps a mismatch from printing 65 MiB of text.
    EXPECT_EQ(ReadFileBytes(store.FilePath()) == before, true);
    struct stat st {};
    ASSERT_EQ(::stat(store.FilePath().c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits along with setuid, setgid and
    // sticky.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    // Neither a temporary file nor a .damaged-1 copy may be left by a refused write.
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"Tarnwick.conf"});
    // The owner needs write permission again, because the next round and the part after the loop
    // overwrite the same file.
    ASSERT_EQ(::chmod(store.FilePath().c_str(), 0600), 0);
  }
  ASSERT_TRUE(WriteFileBytes(store.FilePath(), "[Options]\nA=1\n"));
  // A file newly created under the common umask 022 would get 0644, which is neither of these
  // modes, so the mode has to be carried over. The value written is the mode in decimal, 416 and
  // then 436, so each round really changes the file.
  for (const mode_t mode : {0640u, 0664u}) {
    ASSERT_EQ(::chmod(store.FilePath().c_str(), mode), 0);
    ASSERT_TRUE(store.WriteValues("Options", {{"A", std::to_string(mode)}}));
    struct stat st {};
    ASSERT_EQ(::stat(store.FilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

TEST(RegistryStoreTest, WriteChangesOnlyTheLinesOfItsValues) {
  TempDir dir;
  RegistryStore store(dir.path());
  // Names recur in other sections and in another case, so a write that matched by name alone, or
  // only by exact spelling, would show. The line that is no value and the unknown name must stay
  // in their places.
  const std::string before =
      "; my settings\n"
      "[Other]\n"
      "A=other\n"
      "\n"
      "[Options]\n"
      "; bit rate for the car\n"
      "a=1\n"
      "junk line\n"
      "Unknown=kept\n"
      "B=2\n"
      "A=3\n"
      "\n"
      "[Third]\n"
      "B=third\n";
  ASSERT_TRUE(WriteFileBytes(store.FilePath(), before));
  // A exists as "a=1" and takes the caller's spelling along with the new value. C and D are new
  // and go in before the blank line that ends the section. The empty value of D is still written,
  // as "D=".
  ASSERT_TRUE(store.WriteValues("Options", {{"A", "new a"}, {"C", "new c"}, {"D", ""}}));
  EXPECT_EQ(ReadFileBytes(store.FilePath()),
            "; my settings\n"
            "[Other]\n"
            "A=other\n"
            "\n"
            "[Options]\n"
            "; bit rate for the car\n"
            "A=new a\n"  // the first line of A takes the value, the later one goes
            "junk line\n"
            "Unknown=kept\n"
            "B=2\n"
            "C=new c\n"  // new values follow the section's last value
            "D=\n"
            "\n"
            "[Third]\n"
            "B=third\n");
}

TEST(RegistryStoreTest, WriteAddsTheSectionAndKeepsWindowsLineEnds) {
  TempDir dir;
  RegistryStore store(dir.path());
  // The added line for B has to end in \r\n like the rest of the file.
  ASSERT_TRUE(WriteFileBytes(store.FilePath(), "[Other]\r\nX=1\r\n[Options]\r\nA=1\r\n"));
  ASSERT_TRUE(store.WriteValues("Options", {{"A", "2"}, {"B", "3"}}));
  EXPECT_EQ(ReadFileBytes(store.FilePath()), "[Other]\r\nX=1\r\n[Options]\r\nA=2\r\nB=3\r\n");

  // The last line first gets the line break it lacks, since the new heading would otherwise run on
  // from "X=1". A blank line then sets the new section apart.
  ASSERT_TRUE(WriteFileBytes(store.FilePath(), "[Other]\nX=1"));  // no line end at the end
  ASSERT_TRUE(store.WriteValues("Options", {{"A", "1"}}));
  EXPECT_EQ(ReadFileBytes(store.FilePath()), "[Other]\nX=1\n\n[Options]\nA=1\n");
}

TEST(RegistryStoreTest, ValuesALineCannotHoldAreRefusedAndNothingIsWritten) {
  // Each of these would read back as something else. "A=B" with the value "1" gives the line
  // "A=B=1", which is read as A with the value "B=1". Outer blanks are trimmed, a leading [ makes
  // a heading, a leading ; a comment, and a line break splits the value.
  const Values cases[] = {
      {{"A", "two\nlines"}}, {{"A", "cr\r"}},   {{"A", std::string("n\0l", 3)}},
      {{"A", " blank"}},     {{"A", "blank "}}, {{"A=B", "1"}},
      {{"", "1"}},           {{"[A]", "1"}},    {{"; A", "1"}},
      {{" A", "1"}},
  };
  for (const Values& values : cases) {
    TempDir dir;
    RegistryStore store(dir.path());
    ASSERT_TRUE(WriteFileBytes(store.FilePath(), "[Options]\nA=1\n"));
    // The good value comes first, so the unchanged file shows that nothing is written before all
    // values have been checked.
    const StoreStatus status = store.WriteValues("Options", {{"Fine", "1"}, values[0]});
    EXPECT_EQ(status.code, StoreResult::WriteFailed) << values[0].first;
    EXPECT_FALSE(status.reason.empty());
    EXPECT_EQ(ReadFileBytes(store.FilePath()), "[Options]\nA=1\n");
  }
}

TEST(RegistryStoreTest, MissingFileOrSection) {
  TempDir dir;
  RegistryStore store(dir.path());
  // The stale entry shows that a read empties the list even when there is no file to read.
  std::vector<StoreEntry> entries = {{"stale", "1", 1}};
  EXPECT_EQ(store.ReadSection("Options", entries).code, StoreResult::Missing);
  EXPECT_TRUE(entries.empty());

  ASSERT_TRUE(WriteFileBytes(store.FilePath(), "[Other]\nA=1\n"));
  // A file without the section is a success with no entries; Missing is the answer only when there
  // is no file.
  EXPECT_TRUE(store.ReadSection("Options", entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(FilesIn(dir.path()),
            std::vector<std::string>{"Tarnwick.conf"});  // a read writes nothing
}

TEST(RegistryStoreTest, OversizedFileIsKeptAsideByAWrite) {
  TempDir dir;
  RegistryStore store(dir.path());
  // A valid section at the top makes no difference, because the size alone rules the file out.
  const std::string big = "[Options]\nA=1\n" + std::string(65 << 20, ';');
  ASSERT_TRUE(WriteFileBytes(store.FilePath(), big));
  std::vector<StoreEntry> entries;
  EXPECT_EQ(store.ReadSection("Options", entries).code, StoreResult::Damaged);
  std::vector<std::string> notes;
  // The write succeeds although the read was refused. The old file is moved aside byte for byte,
  // and the caller learns of it through the notes.
  ASSERT_TRUE(store.WriteValues("Options", {{"B", "2"}}, &notes));
  EXPECT_EQ(ReadFileBytes(store.FilePath() + ".damaged-1"), big);
  EXPECT_EQ(notes, std::vector<std::string>{store.FilePath() +
                                            " is larger than 64 MiB and cannot be an options "
                                            "file; it is kept as " +
                                            store.FilePath() + ".damaged-1 and a new one is started"});
  ASSERT_TRUE(store.ReadSection("Options", entries));
  EXPECT_EQ(Describe(entries), std::vector<std::string>{"B=2@3"});
}

TEST(RegistryStoreTest, UnreadableOrUnwritablePlacesSayWhy) {
  TempDir dir;
  std::vector<StoreEntry> entries;

  // A folder where the file should be: it cannot be read, and stays.
  RegistryStore blocked(dir.File("blocked"));
  // This creates a folder under the options file's own name.
  std::filesystem::create_directories(blocked.FilePath());
  EXPECT_EQ(blocked.ReadSection("Options", entries).code, StoreResult::Unreadable);
  // Here the write answers Unreadable and not WriteFailed, as it does in the two places below,
  // because what stands at the path cannot be read and must not be replaced.
  const StoreStatus notReplaced = blocked.WriteValues("Options", {{"A", "1"}});
  EXPECT_EQ(notReplaced.code, StoreResult::Unreadable);
  EXPECT_NE(notReplaced.reason.find(blocked.FilePath()), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(blocked.FilePath()));

  // A file where the folder should be: nothing can be written.
  ASSERT_TRUE(WriteFileBytes(dir.File("plain"), "x"));
  // The path leads through a regular file. For a read this is the same as no file, while the write
  // has to pass on the system's own words for it.
  RegistryStore inFile(dir.File("plain/sub"));
  EXPECT_EQ(inFile.ReadSection("Options", entries).code, StoreResult::Missing);
  const StoreStatus failed = inFile.WriteValues("Options", {{"A", "1"}});
  EXPECT_EQ(failed.code, StoreResult::WriteFailed);
  EXPECT_NE(failed.reason.find(dir.File("plain/sub")), std::string::npos) << failed.reason;
  EXPECT_NE(failed.reason.find("Not a directory"), std::string::npos) << failed.reason;
  EXPECT_EQ(ReadFileBytes(dir.File("plain")), "x");

  // No folder at all.
  RegistryStore nowhere("");
  // An empty folder name is an error for reads too, and does not count as a missing file.
  EXPECT_EQ(nowhere.ReadSection("Options", entries).code, StoreResult::Unreadable);
  EXPECT_EQ(nowhere.WriteValues("Options", {{"A", "1"}}).code, StoreResult::WriteFailed);
}

// Keeps an environment variable's value while a test changes it and puts it back when the scope
// ends, also when a failed assertion leaves the test early. Only the pointer to the name is kept,
// so the name must outlive the guard, as a string literal does.
class EnvironmentGuard {
 public:
  explicit EnvironmentGuard(const char* name) : m_name(name) {
    // The value is copied because a later setenv may change or free what getenv points to.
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
  // Empty when the variable was not set, which differs from being set to an empty string; the
  // destructor then unsets it again.
  std::optional<std::string> m_value;
};

TEST(RegistryStoreTest, UserStoreFollowsTheConfigurationDirectory) {
  // The guards come before the first setenv, so they hold the values from outside the test.
  EnvironmentGuard config("XDG_CONFIG_HOME"), home("HOME");
  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_CONFIG_HOME", "/tmp/conf", 1);
  EXPECT_EQ(RegistryStore::DefaultFolder(), "/tmp/conf/Velmora");
  const RegistryStore user;
  EXPECT_EQ(user.FilePath(), "/tmp/conf/Velmora/Tarnwick.conf");
  // In the user's own place the old export lies one folder deeper, in Tarnwick. A store given its
  // folder looks for it directly in that folder, as the first test shows.
  EXPECT_EQ(user.LegacyFilePath(), "/tmp/conf/Velmora/Tarnwick/registry.reg");
  EXPECT_EQ(user.LegacyBackupPath(), "/tmp/conf/Velmora/Tarnwick.reg.bak");
  ::setenv("XDG_CONFIG_HOME", "relative/conf", 1);
  // A relative XDG_CONFIG_HOME is ignored, and so are an empty and an unset one further down. In
  // all three cases the folder is .config under HOME.
  EXPECT_EQ(RegistryStore::DefaultFolder(), "/home/someone/.config/Velmora");
  ::setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(RegistryStore::DefaultFolder(), "/home/someone/.config/Velmora");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(RegistryStore().FilePath(), "/home/someone/.config/Velmora/Tarnwick.conf");
}

}  // namespace
}  // namespace tarnwick
