// --files-from: the paths of a list file or of standard input, one a line or
// NUL-ended with -0, as find prints them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/audio_maker.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using namespace test;

// The first field of each line: the listed names in order.
std::vector<std::string> Names(const std::string& out) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    names.push_back(line.substr(0, line.find('\t')));
    // Without this break an unended last line would loop for ever, since npos + 1 wraps round to
    // 0.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return names;
}

class CliFilesFromTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestOggSpec spec;
    spec.rate = 8000;
    spec.frames = 800;
    // The third name holds a real line break, which only a NUL-ended list can carry.
    for (const char* name : {"a.ogg", "b.ogg", "line\nbreak.ogg"})
      ASSERT_TRUE(WriteTestOgg(dir.File(name), spec));
  }
  ProgramResult Cli(const std::vector<std::string>& args) {
    // Running inside the folder lets arguments and lists use bare names.
    return RunProgram(TARNWICK_CLI, args, dir.path());
  }
  TempDir dir;
};

TEST_F(CliFilesFromTest, ListFileAddsItsPathsToTheArguments) {
  ASSERT_TRUE(WriteFileBytes(dir.File("list"), "a.ogg\n\nline\n"));
  const ProgramResult r = Cli({"--files-from", "list", "b.ogg"});
  EXPECT_EQ(r.exitCode, 1);  // "line" is no file
  // The argument comes before the listed path although the option was given first, and the empty
  // line adds no row.
  EXPECT_EQ(Names(r.out), (std::vector<std::string>{"b.ogg", "a.ogg"})) << r.out;
  EXPECT_NE(r.err.find("line"), std::string::npos) << r.err;
}

TEST_F(CliFilesFromTest, NulSeparatedListKeepsLineBreaksInNames) {
  // The explicit length keeps the string from stopping at the first NUL. It counts 14 + 1 + 5 = 20
  // bytes, which leaves out the final NUL, so the last path is read without its end mark.
  ASSERT_TRUE(WriteFileBytes(dir.File("list0"), std::string("line\nbreak.ogg\0a.ogg\0", 20)));
  const ProgramResult r = Cli({"--files-from", "list0", "-0"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The program prints the line break as a backslash and an n, which keeps each row on one line
  // for Names.
  EXPECT_EQ(Names(r.out), (std::vector<std::string>{"line\\nbreak.ogg", "a.ogg"})) << r.out;
}

TEST_F(CliFilesFromTest, StandardInputFromAFindPipeline) {
  // After the script, "-" becomes $0, the folder $1 and the program $2. The sort is needed because
  // find promises no order.
  const ProgramResult r = RunProgram(
      "/bin/bash",
      {"-c", "cd \"$1\" && find . -name '*.ogg' -print0 | \"$2\" --files-from - -0 | sort", "-",
       dir.path(), TARNWICK_CLI});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Names(r.out), (std::vector<std::string>{"a.ogg", "b.ogg", "line\\nbreak.ogg"}))
      << r.out;
}

TEST_F(CliFilesFromTest, MissingListIsBadUsage) {
  const ProgramResult r = Cli({"--to", "wav", "--files-from", "nowhere"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "tarnwick-cli: cannot read nowhere\n");
  const ProgramResult zero = Cli({"-0", "a.ogg"});
  EXPECT_EQ(zero.exitCode, 2);
  // rfind from position 0 matches only at the start, so more text may follow this message.
  EXPECT_EQ(zero.err.rfind("tarnwick-cli: -0 goes with --files-from\n", 0), 0u) << zero.err;
}

}  // namespace
}  // namespace tarnwick
