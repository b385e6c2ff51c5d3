// The listing command, run as the built program on generated files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/file_list.h"
#include "engine/product_addresses.h"
#include "support/audio_maker.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::ProgramResult;
using test::TestOggSpec;

// Lists generated Ogg files with the built program and compares its output exactly: one
// tab-separated line per admitted file on standard output, failures on the error stream. MakeOgg
// shapes a file through its spec, so the expected duration, bit rate and channel text follow from
// the numbers a test passes in. Status 0 means that all files were admitted, 1 that some were
// refused, and 2 that the command line itself was wrong. The working directory matters only where
// a test passes a relative path.
ProgramResult RunCli(const std::vector<std::string>& args, const std::string& workDir = "") {
  return test::RunProgram(TARNWICK_CLI, args, workDir);
}

class CliListTest : public ::testing::Test {
 protected:
  // Returns the full path, ready to be used as an argument. The write is checked with EXPECT
  // because ASSERT needs a function returning void, so a failed write is recorded and the test
  // goes on.
  std::string MakeOgg(const std::string& name, int channels, long rate, std::size_t frames,
                      std::int32_t nominal) {
    TestOggSpec spec;
    spec.channels = channels;
    spec.rate = rate;
    spec.frames = frames;
    spec.headerBitRateNominal = nominal;
    const std::string path = dir.File(name);
    EXPECT_TRUE(test::WriteTestOgg(path, spec));
    return path;
  }
  test::TempDir dir;
};

TEST_F(CliListTest, ListsRowTextsOfEveryAdmittedFile) {
  // The numbers show that fractions are dropped: 2 s and 100 frames list as 00:02, the 24000
  // frames at 48000 Hz below are half a second and list as 00:00, and 499999 bit/s becomes 499
  // kbps.
  const std::string stereo = MakeOgg("stereo.ogg", 2, 44100, 2 * 44100 + 100, 128000);
  const std::string mono = MakeOgg("Long Mono.OGG", 1, 8000, 61 * 8000, -1);
  const std::string six = MakeOgg("six.ogg", 6, 48000, 24000, 499999);

  const ProgramResult r = RunCli({stereo, mono, six});
  EXPECT_EQ(r.exitCode, 0);
  // The mono file states no nominal rate: it lists its average.
  EXPECT_EQ(r.out,
            "stereo.ogg\t00:02\t128 kbps\t44100 Hz\tStereo\n"
            "Long Mono.OGG\t01:01\t5 kbps\t8000 Hz\tMono\n"
            "six.ogg\t00:00\t499 kbps\t48000 Hz\t6\n");
  EXPECT_EQ(r.err, "");
}

// A tab, a line break or a backslash in a name would break the lines apart:
// they are written as \t, \n and \\.
TEST_F(CliListTest, NamesAreEscapedSoEachFileStaysOneLine) {
  const std::string a = MakeOgg("new\nline.ogg", 2, 22050, 22050, 64000);
  const std::string b = MakeOgg("tab\there.ogg", 2, 22050, 22050, 64000);
  // This name holds a real backslash followed by the letter n. Doubling the backslash keeps it
  // distinct from the escaped line break in the first name.
  const std::string c = MakeOgg("back\\slash\\n.ogg", 2, 22050, 22050, 64000);
  const ProgramResult r = RunCli({a, b, c});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "new\\nline.ogg\t00:01\t64 kbps\t22050 Hz\tStereo\n"
            "tab\\there.ogg\t00:01\t64 kbps\t22050 Hz\tStereo\n"
            "back\\\\slash\\\\n.ogg\t00:01\t64 kbps\t22050 Hz\tStereo\n");
}

TEST_F(CliListTest, FailuresAreSummarisedAfterTheAdmittedFiles) {
  const std::string good = MakeOgg("good.ogg", 2, 22050, 22050, 64000);
  const std::string notOgg = dir.File("not.ogg");
  ASSERT_TRUE(test::WriteFileBytes(notOgg, "plain text"));
  const std::string otherKind = dir.File("notes.txt");
  // The content is a valid Ogg file, so only the name can be the reason for the refusal.
  ASSERT_TRUE(test::WriteFileBytes(otherKind, test::ReadFileBytes(good)));
  const std::string missing = dir.File("missing.ogg");

  // A refused file comes first, which shows that a failure does not stop the files after it from
  // being listed.
  const ProgramResult r = RunCli({notOgg, good, otherKind, missing});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "good.ogg\t00:01\t64 kbps\t22050 Hz\tStereo\n");
  // The summary gives full paths in argument order; the reasons follow in the same order.
  EXPECT_EQ(r.err, "Failed to load the following files.\n\n" + notOgg + "\n" + otherKind + "\n" +
                       missing + "\n\nTo get help, please contact <" + kSupportAddress + ">.\n" +
                       // Then why each file was refused, by its name alone.
                       "not.ogg: not an Ogg Vorbis stream\n"
                       "notes.txt: not an Ogg Vorbis, MP3, WAV, FLAC, Ogg Opus or other audio file name\n"
                       "missing.ogg: No such file or directory\n");
}

TEST_F(CliListTest, SummaryNamesTenFailuresThenMore) {
  std::vector<std::string> paths;
  // Twelve failures are two more than the summary names: paths[0] to paths[9] appear, the last two
  // fall under the "more files" line.
  for (int i = 0; i < 12; ++i) paths.push_back(dir.File("absent" + std::to_string(i) + ".ogg"));
  const ProgramResult r = RunCli(paths);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  const std::string summary = FailureSummary(paths, kSupportAddress) + "\n";
  EXPECT_EQ(r.err.substr(0, summary.size()), summary);
  // The cut applies to the summary alone; the reasons still reach the twelfth file.
  EXPECT_NE(r.err.find("\nabsent11.ogg: No such file or directory\n"), std::string::npos);
  EXPECT_NE(r.err.find(paths[9] + "\n<more files>...\n"), std::string::npos);
  // The full path is searched for, since the bare name absent10.ogg does occur among the reasons.
  EXPECT_EQ(r.err.find(paths[10]), std::string::npos);
}

TEST_F(CliListTest, SameFileTwiceIsListedOnce) {
  const std::string path = MakeOgg("once.ogg", 1, 11025, 11025, 32000);
  // The same file spelled differently, so comparing argument texts alone would list it twice. The
  // third argument repeats the first exactly, and neither repeat counts as a failure.
  const std::string other = dir.path() + "/./once.ogg";
  const ProgramResult r = RunCli({path, other, path});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "once.ogg\t00:01\t32 kbps\t11025 Hz\tMono\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(CliListTest, BadUsageGivesUsageAndStatusTwo) {
  const std::string path = MakeOgg("a.ogg", 1, 11025, 11025, 32000);
  // A lone "--" ends the options and leaves no path, which is as wrong as no arguments at all. An
  // unknown option is refused even after a valid path, and that path is then not listed.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--bogus", path}, {path, "-x"}, {"--"}}) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
    const ProgramResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage: tarnwick-cli"), std::string::npos) << r.err;
  }
}

TEST_F(CliListTest, PathsAfterDoubleDashAreNeverOptions) {
  // The file is named relative to the working directory, because a full path would not begin with
  // a dash and would test nothing.
  MakeOgg("-dash.ogg", 1, 11025, 11025, 32000);
  const ProgramResult r = RunCli({"--", "-dash.ogg", "--"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);  // "--" after the first is a path, and no such file
  EXPECT_EQ(r.out, "-dash.ogg\t00:01\t32 kbps\t11025 Hz\tMono\n");
  // The second "--" stands alone between the summary's heading and its help line, which is where
  // failed paths are named.
  EXPECT_NE(r.err.find("\n\n--\n\n"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tarnwick
