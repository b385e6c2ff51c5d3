/*
 * Runs the target path policy on real temporary folders and compares its verdict, its path or
 * status text, and what is left on disk. Table rows describe a starting layout in short strings
 * with {} for the temporary folder; Lay builds it, and Fill expands the same mark in inputs and
 * expectations. The layout is recorded before MakeTargetPath runs, because later checks compare
 * against that state. Rows that depend on permission bits go through a child process when run as
 * root, and their results come back in a file. Separate tests cover name lengths, cleaning up
 * after a refusal, and folder creation by itself.
 */
#include "engine/output_policy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/fault_child.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::PartFiles;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Every "{}" in `text` replaced by the test folder.
std::string Fill(std::string text, const std::string& dir) {
  // The search resumes behind the inserted folder, so a folder name that itself held "{}" could
  // not loop forever. With /tmp/t, "{}/out{}/a.mp3" has marks at 0 and, after the first
  // replacement, at 10, and becomes /tmp/t/out/tmp/t/a.mp3.
  for (auto at = text.find("{}"); at != std::string::npos; at = text.find("{}", at + dir.size())) {
    text.replace(at, 2, dir);
  }
  return text;
}

// Lays out a test folder from lines of the form
//   "d:path"          folder (with its parents)
//   "f:path"          file holding "old " + path
//   "s:link=target"   symbolic link
//   "h:link=target"   hard link
//   "r:path"          make a folder or file read-only
// Paths are relative to `dir`, links' targets too unless they hold "{}".
void Lay(const std::vector<std::string>& lines, const std::string& dir) {
  // Lines take effect in order. Links do not get their parent folders made, so a "d:" or "f:" line
  // must come first, and a hard link's target must already exist.
  for (const std::string& line : lines) {
    const std::string arg = Fill(line.substr(2), dir);
    // Without '=' the position is npos, so the whole argument is the path and the link target
    // stays empty.
    const auto eq = arg.find('=');
    const std::string path = dir + "/" + arg.substr(0, eq);
    const std::string to = eq == std::string::npos ? "" : arg.substr(eq + 1);
    // A target written with "{}" already starts with the test folder after Fill; another one gets
    // the folder put in front.
    const std::string toPath = to.rfind(dir, 0) == 0 ? to : dir + "/" + to;
    switch (line[0]) {
      case 'd': fs::create_directories(path); break;
      // The content includes the file's own path, so two files laid out here differ and a mix-up
      // between them shows in the byte comparison.
      case 'f':
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_TRUE(WriteFileBytes(path, "old " + arg));
        break;
      // A symbolic link stores its target text as written: "/nonexistent/x" stays absolute and
      // dangling, and a relative text would be resolved from the link's own folder.
      case 's': fs::create_symlink(to.empty() ? toPath : to, path); break;
      case 'h': fs::create_hard_link(toPath, path); break;
      // Mode 0555 leaves reading and searching but takes writing from everybody, so a read-only
      // folder can still be walked for the snapshot.
      case 'r': ASSERT_EQ(::chmod(path.c_str(), 0555), 0); break;
      default: FAIL() << line;
    }
  }
}


// One row of the policy table. The layout, source, folder, result, made and notMade texts may hold
// "{}", since each goes through Fill before use.
struct PolicyCase {
  // Becomes the last part of the test's name, so it must be unique in the table and use only
  // characters that GoogleTest accepts there.
  const char* name;
  std::vector<std::string> layout;
  const char* source;  // "{}" is the test folder
  AudioFormat target;
  // A value other than the two named ones is expected to act as the same-folder mode;
  // SameFolderOtherDestValue passes 5 for this.
  std::int32_t dest;          // DestOutputFolderOpt
  const char* folder;         // DestSpecifiedFolder
  // With 1 the source's folder path is repeated below the specified folder, with 0 the file lands
  // directly in it. Same-folder rows pass 1 too, to show that it has no effect there.
  std::int32_t createDirs;
  // An unknown value is expected to rename, as UnknownModeRenames checks with 7.
  std::int32_t exists;        // TargetExistsOpt
  bool accepted;
  const char* result;         // m_targetPath when accepted, else the status text
  std::vector<std::string> made;     // folders that must exist afterwards
  std::vector<std::string> notMade;  // names that must not exist afterwards
  bool needsPermissionBits = false;  // run unprivileged: permission bits do not stop root
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in messages instead
// of the struct's raw bytes.
void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.name; }

constexpr std::int32_t SAME = DEST_SAME_AS_SOURCE;
constexpr std::int32_t SPEC = DEST_SPECIFIED_FOLDER;
constexpr std::int32_t RENAME = TARGET_AUTO_RENAME;
constexpr std::int32_t OVER = TARGET_OVERWRITE;
constexpr std::int32_t SKIP = TARGET_SKIP;
// Status texts are compared whole, so a change of wording in the policy must be repeated here.
constexpr char kSame[] = "Target file name is same as original file";
constexpr char kSkipped[] = "Target exists and skipped";

// Mirroring repeats the full absolute source folder: with /tmp/t as test folder,
// /tmp/t/music/pop/a.ogg goes to /tmp/t/out/tmp/t/music/pop/a.mp3. Renaming takes the lowest free
// number from 1, so a.mp3 and a_2.mp3 give a_1.mp3, and a dangling link counts as taken. Skipping
// wins over the same-file refusal: in SameFolderOggSkipped the target is the source, yet the skip
// text is expected. The same file is recognised through other spellings, symbolic links and hard
// links, not by comparing path text.
const PolicyCase kPolicyCases[] = {
    // Output folder spelling and creation.
    {"FolderWithoutSlash", {"d:out"}, "{}/src/a.ogg", FMT_MP3, SPEC, "{}/out", 0, RENAME, true,
     "{}/out/a.mp3", {}, {}},
    {"FolderWithSlash", {"d:out"}, "{}/src/a.ogg", FMT_MP3, SPEC, "{}/out/", 0, RENAME, true,
     "{}/out/a.mp3", {}, {}},
    {"MissingFolderChainCreated", {}, "{}/src/a.ogg", FMT_OGG, SPEC, "{}/new/deep", 0, RENAME,
     true, "{}/new/deep/a.ogg", {"{}/new/deep"}, {}},
    {"EmptyFolderRefused", {}, "{}/src/a.ogg", FMT_MP3, SPEC, "", 0, RENAME, false,
     "Failed to create folder \"\"", {}, {}},
    {"FolderIsAFile", {"f:out"}, "{}/src/a.ogg", FMT_MP3, SPEC, "{}/out", 0, RENAME, false,
     "Failed to create folder \"{}/out\"", {}, {}},
    {"FolderBelowAFile", {"f:out"}, "{}/src/a.ogg", FMT_MP3, SPEC, "{}/out/sub", 0, RENAME, false,
     "Failed to create folder \"{}/out/sub\"", {}, {}},
    {"FolderNotCreatable", {}, "{}/src/a.ogg", FMT_MP3, SPEC, "/proc/tarnwick-out", 0, RENAME,
     false, "Failed to create folder \"/proc/tarnwick-out\"", {}, {"/proc/tarnwick-out"}},
    // Mirrored source folders.
    {"MirrorCreatesSourceFolders", {"d:out"}, "{}/music/pop/a.ogg", FMT_MP3, SPEC, "{}/out", 1,
     RENAME, true, "{}/out{}/music/pop/a.mp3", {"{}/out{}/music/pop"}, {}},
    {"MirrorWithSlashAndNoFolderYet", {}, "{}/music/pop/a.ogg", FMT_WAV, SPEC, "{}/out/", 1, RENAME,
     true, "{}/out{}/music/pop/a.wav", {"{}/out{}/music/pop"}, {}},
    {"MirrorNormalisesSpelling", {}, "{}//music/./x/../pop/a.ogg", FMT_MP3, SPEC, "{}/out", 1,
     RENAME, true, "{}/out{}/music/pop/a.mp3", {"{}/out{}/music/pop"}, {"{}/out{}/music/x"}},
    {"MirrorNeverLeavesOutputFolder", {}, "/../../..{}/a.ogg", FMT_MP3, SPEC, "{}/out", 1, RENAME,
     true, "{}/out{}/a.mp3", {"{}/out{}"}, {}},
    {"MirrorBlockedByAFile", {"f:out{}/music"}, "{}/music/pop/a.ogg", FMT_MP3, SPEC, "{}/out", 1,
     RENAME, false, "Failed to create folder \"{}/out{}/music/pop/\"", {}, {}},
    {"MirrorOffLandsInFolder", {"d:out"}, "{}/music/pop/a.ogg", FMT_MP3, SPEC, "{}/out", 0, RENAME,
     true, "{}/out/a.mp3", {}, {"{}/out{}"}},
    // Same-folder mode.
    {"SameFolder", {"f:src/a.ogg"}, "{}/src/a.ogg", FMT_MP3, SAME, "{}/ignored", 1, RENAME, true,
     "{}/src/a.mp3", {}, {"{}/ignored"}},
    {"SameFolderOtherDestValue", {"f:src/a.ogg"}, "{}/src/a.ogg", FMT_WAV, 5, "{}/ignored", 1,
     RENAME, true, "{}/src/a.wav", {}, {"{}/ignored"}},
    {"SameFolderNeverCreatesFolders", {}, "{}/gone/a.ogg", FMT_MP3, SAME, "", 0, RENAME, false,
     "Failed to create file \"{}/gone/a.mp3\".", {}, {"{}/gone"}},
    // Existing targets.
    {"AutoRenameFirstFree", {"f:out/a.mp3"}, "{}/src/a.ogg", FMT_MP3, SPEC, "{}/out", 0, RENAME,
     true, "{}/out/a_1.mp3", {}, {}},
    {"AutoRenameFillsGap", {"f:out/a.mp3", "f:out/a_2.mp3"}, "{}/src/a.ogg", FMT_MP3, SPEC,
     "{}/out", 0, RENAME, true, "{}/out/a_1.mp3", {}, {}},
    {"AutoRenameAfterRun", {"f:out/a.mp3", "f:out/a_1.mp3", "f:out/a_2.mp3"}, "{}/src/a.ogg",
     FMT_MP3, SPEC, "{}/out", 0, RENAME, true, "{}/out/a_3.mp3", {}, {}},
    {"UnknownModeRenames", {"f:out/a.mp3"}, "{}/src/a.ogg", FMT_MP3, SPEC, "{}/out", 0, 7, true,
     "{}/out/a_1.mp3", {}, {}},
    {"AutoRenamePassesDanglingLink", {"d:out", "s:out/a.mp3=/nonexistent/x"}, "{}/src/a.ogg", FMT_MP3,
     SPEC, "{}/out", 0, RENAME, true, "{}/out/a_1.mp3", {}, {}},
    {"Skip", {"f:out/a.mp3"}, "{}/src/a.ogg", FMT_MP3, SPEC, "{}/out", 0, SKIP, false, kSkipped,
     {}, {}},
    {"OverwriteOther", {"f:out/a.mp3"}, "{}/src/a.ogg", FMT_MP3, SPEC, "{}/out", 0, OVER, true,
     "{}/out/a.mp3", {}, {}},
    {"TargetIsAFolderRenamed", {"d:out/a.mp3"}, "{}/src/a.ogg", FMT_MP3, SPEC, "{}/out", 0, RENAME,
     true, "{}/out/a_1.mp3", {}, {}},
    {"TargetIsAFolderSkipped", {"d:out/a.mp3"}, "{}/src/a.ogg", FMT_MP3, SPEC, "{}/out", 0, SKIP,
     false, kSkipped, {}, {}},
    {"TargetIsAFolderNotOverwritten", {"d:out/a.mp3"}, "{}/src/a.ogg", FMT_MP3, SPEC, "{}/out", 0,
     OVER, false, "Failed to create file \"{}/out/a.mp3\".", {}, {}},
    // The source itself as the target.
    {"SameFolderOggOverwriteRefused", {"f:src/a.ogg"}, "{}/src/a.ogg", FMT_OGG, SAME, "", 0, OVER,
     false, kSame, {}, {}},
    {"SameFolderOggSkipped", {"f:src/a.ogg"}, "{}/src/a.ogg", FMT_OGG, SAME, "", 0, SKIP, false,
     kSkipped, {}, {}},
    {"SameFolderOggRenamed", {"f:src/a.ogg"}, "{}/src/a.ogg", FMT_OGG, SAME, "", 0, RENAME, true,
     "{}/src/a_1.ogg", {}, {}},
    {"SourceSpelledWithDot", {"f:src/a.ogg"}, "{}/src/a.ogg", FMT_OGG, SPEC, "{}/src/.", 0, OVER,
     false, kSame, {}, {}},
    {"SourceSpelledWithDotSlash", {"f:src/a.ogg"}, "{}/src/a.ogg", FMT_OGG, SPEC, "{}/./src/", 0,
     OVER, false, kSame, {}, {}},
    {"SourceSpelledWithDoubleSlash", {"f:src/a.ogg"}, "{}/src/a.ogg", FMT_OGG, SPEC, "{}//src", 0,
     OVER, false, kSame, {}, {}},
    {"SourceThroughFolderLink", {"f:src/a.ogg", "s:link={}/src"}, "{}/src/a.ogg", FMT_OGG, SPEC,
     "{}/link", 0, OVER, false, kSame, {}, {}},
    {"SourceIsALinkToTarget", {"f:out/a.ogg", "d:src", "s:src/a.ogg={}/out/a.ogg"}, "{}/src/a.ogg", FMT_OGG,
     SPEC, "{}/out", 0, OVER, false, kSame, {}, {}},
    // Another name for the same file, as a case-insensitive mount gives.
    {"SourceUnderAnotherName", {"f:src/a.ogg", "d:other", "h:other/a.ogg=src/a.ogg"},
     "{}/src/a.ogg", FMT_OGG, SPEC, "{}/other", 0, OVER, false, kSame, {}, {}},
    {"SourceGoneOverwriteAllowed", {"f:out/a.ogg"}, "{}/src/a.ogg", FMT_OGG, SPEC, "{}/out", 0,
     OVER, true, "{}/out/a.ogg", {}, {}},
    // Folders that take no new file.
    {"ProcFolder", {}, "{}/src/a.ogg", FMT_MP3, SPEC, "/proc", 0, RENAME, false,
     "Failed to create file \"/proc/a.mp3\".", {}, {}},
    {"ReadOnlyFolder", {"d:ro", "r:ro"}, "{}/src/a.ogg", FMT_MP3, SPEC, "{}/ro", 0, RENAME, false,
     "Failed to create file \"{}/ro/a.mp3\".", {}, {}, true},
    {"ReadOnlyMirroredFolder", {"d:ro", "r:ro"}, "{}/music/a.ogg", FMT_MP3, SPEC, "{}/ro", 1,
     RENAME, false, "Failed to create folder \"{}/ro{}/music/\"", {}, {}, true},
    {"ReadOnlyTargetNotOverwritten", {"f:out/a.mp3", "r:out/a.mp3"}, "{}/src/a.ogg", FMT_MP3, SPEC,
     "{}/out", 0, OVER, false, "Failed to create file \"{}/out/a.mp3\".", {}, {}, true},
};

class MakeTargetPathCases : public ::testing::TestWithParam<PolicyCase> {};

// An accepted row may make folders but must leave the target itself uncreated and existing files
// as they were; a refused row must also leave the entry's target path alone.
TEST_P(MakeTargetPathCases, SettlesTargetOrRefuses) {
  const PolicyCase& c = GetParam();
  TempDir dir;
  const std::string& d = dir.path();
  Lay(c.layout, d);
  // A fatal assertion inside Lay only returns from Lay, so the test has to stop itself before it
  // runs on a half-built layout.
  if (HasFatalFailure()) return;

  // Snapshot of every existing file, to prove none is changed.
  std::vector<std::pair<std::string, std::string>> before;
  // The walk does not enter folder links, but a link to a file counts as a regular file and is
  // read through the link.
  for (const auto& e : fs::recursive_directory_iterator(d)) {
    if (e.is_regular_file()) before.emplace_back(e.path().string(), ReadFileBytes(e.path()));
  }

  ConvOptions options;
  options.DestOutputFolderOpt = c.dest;
  options.DestSpecifiedFolder = Fill(c.folder, d);
  options.CreateDirs = c.createDirs;
  options.TargetExistsOpt = c.exists;
  SourceEntry entry;
  entry.m_path = Fill(c.source, d);
  // A marker that no real path equals, so a refusal that still wrote the field is noticed.
  entry.m_targetPath = "unchanged";
  std::string status;
  // Must be taken before the call. In refused rows the result is a status text and not a path,
  // hence the test of c.accepted first; symlink_status does not follow links, so a dangling one
  // counts as present.
  const bool targetExisted = c.accepted && fs::exists(fs::symlink_status(Fill(c.result, d)));

  bool accepted = false;
  if (c.needsPermissionBits && ::geteuid() == 0) {
    // Permission bits do not stop root: the policy runs in a child process
    // that has dropped to an unprivileged user who owns the test folder.
    TempDir results;
    // Both folders change hands because the child must be able to write in each. The result file
    // has a folder of its own so that it does not turn up among the files under test.
    ASSERT_TRUE(test::HandToUnprivileged(d));
    ASSERT_TRUE(test::HandToUnprivileged(results.path()));
    const std::string resultFile = results.File("result");
    // The child changes its own copies of entry and status, which the parent does not see, so they
    // travel back through the file.
    const int code = test::RunUnprivileged([&] {
      const bool ok = MakeTargetPath(entry, c.target, options, status);
      // The three fields are separated by zero bytes, which a path cannot contain. A refusal reads
      // as "0", the status text, then "unchanged".
      const std::string result = std::string(ok ? "1" : "0") + '\0' + status + '\0' +
                                 entry.m_targetPath;
      // The exit code only tells whether the result was written; a refusal by the policy still
      // exits with 0.
      return WriteFileBytes(resultFile, result) ? 0 : 1;
    });
    if (code == test::kChildNotSetUp) GTEST_SKIP() << "cannot switch to an unprivileged user here";
    ASSERT_EQ(code, 0);
    const std::string result = ReadFileBytes(resultFile);
    // If the first separator is absent, first + 1 wraps to 0 and the second search fails as well,
    // so checking second covers both. For "0", "abc" and "unchanged" the separators are at 1 and
    // 5, and the status is the 3 bytes from 2.
    const auto first = result.find('\0'), second = result.find('\0', first + 1);
    ASSERT_NE(second, std::string::npos) << result;
    accepted = result[0] == '1';
    status = result.substr(first + 1, second - first - 1);
    entry.m_targetPath = result.substr(second + 1);
  } else {
    accepted = MakeTargetPath(entry, c.target, options, status);
  }

  EXPECT_EQ(accepted, c.accepted) << status;
  if (c.accepted) {
    EXPECT_EQ(entry.m_targetPath, Fill(c.result, d));
  } else {
    EXPECT_EQ(status, Fill(c.result, d));
    EXPECT_EQ(entry.m_targetPath, "unchanged");
  }
  // On failure the unexpanded text is printed, which is easier to find in the table than the
  // temporary path.
  for (const auto& folder : c.made) EXPECT_TRUE(fs::is_directory(Fill(folder, d))) << folder;
  for (const auto& name : c.notMade) EXPECT_FALSE(fs::exists(Fill(name, d))) << name;
  // Holds for accepted overwrites too: OverwriteOther returns out/a.mp3, but its old bytes must
  // still be there.
  for (const auto& [path, bytes] : before) EXPECT_EQ(ReadFileBytes(path), bytes) << path;
  // Overwrite rows whose target was there beforehand are left out. The link itself is examined, so
  // even a dangling link left at the target would fail.
  if (accepted && !targetExisted) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(entry.m_targetPath))) << "target was created";
  }
  EXPECT_EQ(PartFiles(d), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Policy, MakeTargetPathCases, ::testing::ValuesIn(kPolicyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The name "ab" is shorter than the extension ".ogg" and has no dot; the expected stem is empty,
// leaving just ".ogg". The source does not need to exist for this.
TEST(MakeTargetPath, ShortNamesDoNotUnderflow) {
  TempDir dir;
  ConvOptions options;
  options.DestOutputFolderOpt = DEST_SPECIFIED_FOLDER;
  options.DestSpecifiedFolder = dir.path();
  SourceEntry entry;
  entry.m_path = "/x/ab";
  std::string status;
  ASSERT_TRUE(MakeTargetPath(entry, FMT_OGG, options, status)) << status;
  EXPECT_EQ(entry.m_targetPath, dir.File(".ogg"));
}

// A name at the file system's limit still takes a number: its stem gives
// way, cut between two characters, so that the number and the extension fit.
TEST(MakeTargetPath, LongestNameIsShortenedForItsNumber) {
  TempDir dir;
  std::string stem;
  for (int i = 0; i < 125; ++i) stem += "\xC3\xA9";  // é
  stem += "a";                                      // 251 bytes: "<stem>.ogg" has 255
  std::string shorter;
  // Of 255 bytes ".ogg" takes 4 and "_1" takes 2, which leaves 249 for the stem; 124 two-byte
  // characters fill 248, so the finished name has 254.
  for (int i = 0; i < 124; ++i) shorter += "\xC3\xA9";  // 249 bytes would end inside an é
  ASSERT_TRUE(fs::create_directories(dir.File("src")));
  const std::string source = dir.File("src/" + stem + ".ogg");
  ASSERT_TRUE(WriteFileBytes(source, "source"));
  ConvOptions options;  // same folder, auto rename
  SourceEntry entry;
  entry.m_path = source;
  std::string status;
  // The source already occupies the unnumbered name in its own folder, which forces a number.
  ASSERT_TRUE(MakeTargetPath(entry, FMT_OGG, options, status)) << status;
  EXPECT_EQ(entry.m_targetPath, dir.File("src/" + shorter + "_1.ogg"));

  // Further numbers are shortened the same way; the shortened names count.
  ASSERT_TRUE(WriteFileBytes(dir.File("src/" + shorter + "_1.ogg"), "taken"));
  ASSERT_TRUE(MakeTargetPath(entry, FMT_OGG, options, status)) << status;
  EXPECT_EQ(entry.m_targetPath, dir.File("src/" + shorter + "_2.ogg"));
  // Together with _1 above this uses up the one-digit numbers, so the next name needs a third byte
  // for its suffix.
  for (int n = 2; n < 10; ++n) {
    ASSERT_TRUE(WriteFileBytes(dir.File("src/" + shorter + "_" + std::to_string(n) + ".ogg"), "x"));
  }
  ASSERT_TRUE(MakeTargetPath(entry, FMT_OGG, options, status)) << status;
  EXPECT_EQ(entry.m_targetPath, dir.File("src/" + shorter + "_10.ogg"));
  // "_10" and ".ogg" take 7 bytes, leaving 248, exactly the 124 characters; the stem stays the
  // same and the name reaches the limit.
  EXPECT_EQ(FileNamePart(entry.m_targetPath).size(), 255u);
}

// A row refused after it made folders takes back those it made; folders
// that were there before stay.
TEST(MakeTargetPath, RefusedRowRemovesTheFoldersItMade) {
  // A source folder path so deep that the mirrored path passes the
  // system's limit for a path part of the way down.
  std::string deep;
  // Each part has 200 bytes, within the limit for one name, but 25 of them with their slashes make
  // 5025, above Linux's 4096 for a path. Around twenty folders can be made before creation fails.
  for (int i = 0; i < 25; ++i) deep += "/" + std::string(200, static_cast<char>('a' + i));
  // In the first round the output folder exists and must stay. In the second both "new" and
  // "new/out" have to be made by the call, so both must be gone again.
  for (const char* out : {"out", "new/out"}) {
    SCOPED_TRACE(out);
    TempDir dir;
    ASSERT_TRUE(fs::create_directories(dir.File("out")));
    ASSERT_TRUE(WriteFileBytes(dir.File("out/keep"), "kept"));
    ConvOptions options;
    options.DestOutputFolderOpt = DEST_SPECIFIED_FOLDER;
    options.DestSpecifiedFolder = dir.File(out);
    options.CreateDirs = 1;
    SourceEntry entry;
    entry.m_path = dir.path() + deep + "/a.ogg";
    std::string status;
    EXPECT_FALSE(MakeTargetPath(entry, FMT_MP3, options, status));
    // Only the start of the text is compared, a match at position 0: the output folder followed by
    // the absolute source path.
    EXPECT_EQ(status.rfind("Failed to create folder \"" + dir.File(out) + dir.path(), 0), 0u)
        << status;
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      left.push_back(e.path().string().substr(dir.path().size()));
    }
    // Directory iteration has no fixed order, so the names are sorted before the comparison with
    // the exact list.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"/out", "/out/keep"}));
  }
}

// CreateFolderChain and EnsureFolder on their own.
struct ChainCase {
  const char* name;
  std::vector<std::string> layout;
  // Expanded by Fill, then given as one path to both functions under test.
  const char* path;
  bool ok;
  const char* mustExist;  // null: nothing to check
};
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

// Refusals cover a file in the middle or at the end of the path, an empty path, and /proc, which
// takes no new folders. The link row looks for the new folder under "real", which shows that it
// was made behind the link.
const ChainCase kChainCases[] = {
    {"Existing", {"d:a"}, "{}/a", true, "{}/a"},
    {"Nested", {}, "{}/a/b/c", true, "{}/a/b/c"},
    {"TrailingSlash", {}, "{}/a/b/", true, "{}/a/b"},
    {"DoubledSlashes", {}, "{}//a//b", true, "{}/a/b"},
    {"PrefixIsAFile", {"f:a"}, "{}/a/b", false, nullptr},
    {"LastIsAFile", {"f:a"}, "{}/a", false, nullptr},
    {"ThroughLinkToFolder", {"d:real", "s:link={}/real"}, "{}/link/b", true, "{}/real/b"},
    {"Empty", {}, "", false, nullptr},
    {"UnderProc", {}, "/proc/tarnwick-chain/x", false, nullptr},
};

class CreateFolderChainCases : public ::testing::TestWithParam<ChainCase> {};

TEST_P(CreateFolderChainCases, CreatesWhatIsMissing) {
  const ChainCase& c = GetParam();
  TempDir dir;
  Lay(c.layout, dir.path());
  if (HasFatalFailure()) return;
  const std::string path = Fill(c.path, dir.path());
  EXPECT_EQ(CreateFolderChain(path), c.ok);
  if (c.mustExist) {
    EXPECT_TRUE(fs::is_directory(Fill(c.mustExist, dir.path())));
  }
  // Must follow CreateFolderChain: with false EnsureFolder makes nothing, so it reports whether
  // the folder is there now. It is true where the chain was made and false where it was refused,
  // also when a file has that name.
  EXPECT_EQ(EnsureFolder(path, false), c.ok);
}

INSTANTIATE_TEST_SUITE_P(Chains, CreateFolderChainCases, ::testing::ValuesIn(kChainCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The call with false comes first and must not leave even the parent "x" behind; after the second
// call that could no longer be told.
TEST(EnsureFolder, CreatesOnlyWhenAsked) {
  TempDir dir;
  EXPECT_FALSE(EnsureFolder(dir.File("x/y"), false));
  EXPECT_FALSE(fs::exists(dir.File("x")));
  EXPECT_TRUE(EnsureFolder(dir.File("x/y"), true));
  EXPECT_TRUE(fs::is_directory(dir.File("x/y")));
}

}  // namespace
}  // namespace tarnwick
