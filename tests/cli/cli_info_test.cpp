// --help and --version: their texts, their exit status, and that they do
// nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/format_registry.h"
#include "platform/text.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::ProgramResult;

// Starts the built program with the informational options alone or among others, and compares exit
// status and both output streams. The expected usage line is built from the registry's target list
// and the expected version from the build's own constant, so neither is spelled out here.
ProgramResult RunCli(const std::vector<std::string>& args) {
  return test::RunProgram(TARNWICK_CLI, args);
}

TEST(CliInfoTest, HelpShowsUsageAndEveryOption) {
  const ProgramResult help = RunCli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.err, "");
  // Every target of the registry, in its order.
  std::string targets;
  // Names are joined in lower case with a bar between them, so WAV followed by MP3 would give
  // "wav|mp3". A target added to the registry must therefore show up in the usage line too.
  for (const FormatRow* target : TargetFormats())
    targets += (targets.empty() ? "" : "|") + AsciiLower(target->name);
  EXPECT_EQ(help.out.rfind("usage: tarnwick-cli [--to " + targets + "]", 0), 0u) << help.out;
  for (const char* option : {"--to", "--set NAME=VALUE", "--save", "--store DIR", "-h, --help",
                             "--version", "Exit status"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const ProgramResult shortForm = RunCli({"-h"});
  EXPECT_EQ(shortForm.exitCode, 0);
  EXPECT_EQ(shortForm.out, help.out);
}

TEST(CliInfoTest, VersionIsTheProjectVersion) {
  const ProgramResult r = RunCli({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string("tarnwick-cli ") + TARNWICK_VERSION + "\n");
  EXPECT_EQ(r.err, "");
}

// With --help among other arguments nothing is listed, converted or stored.
TEST(CliInfoTest, HelpWinsOverWorkAndTouchesNothing) {
  test::TempDir dir;
  const std::string store = dir.File("store");
  const std::string missing = dir.File("missing.ogg");
  // These arguments would leave traces if acted on: --save would create the store folder, and the
  // absent file would be reported on the error stream.
  const ProgramResult r = RunCli({"--to", "mp3", "--set", "MP3BitRate=192", "--save", "--store",
                                  store, missing, "--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find(missing), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(store));
}

}  // namespace
}  // namespace tarnwick
