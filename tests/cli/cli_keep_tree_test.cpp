// --keep-tree: targets below the output folder at their folder's path below
// the PATH argument they were found under, not at their absolute path;
// --update, which converts only what changed; and --copy-images, which
// brings the folder pictures along.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/audio_maker.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using namespace test;

class CliKeepTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestOggSpec spec;
    spec.rate = 8000;
    spec.frames = 800;
    for (const char* folder : {"lib/A/B", "lib/C", "single"})
      std::filesystem::create_directories(dir.File(folder));
    for (const char* name : {"lib/z.ogg", "lib/A/x.ogg", "lib/A/B/y.ogg", "lib/C/w.ogg",
                             "single/s.ogg"})
      ASSERT_TRUE(WriteTestOgg(dir.File(name), spec));
  }
  ProgramResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--store", store.path()});
    return RunProgram(TARNWICK_CLI, args, dir.path());
  }
  TempDir dir, store;
};

TEST_F(CliKeepTreeTest, TargetsTakeTheirPathBelowTheArgument) {
  // An absolute and a relative PATH argument, and a file given itself.
  const ProgramResult r =
      Cli({"--to", "wav", "--keep-tree", "-o", "out", dir.File("lib/A"), "./lib/C/", "single/s.ogg",
           "lib/z.ogg"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* written : {"out/x.wav", "out/B/y.wav", "out/w.wav", "out/s.wav", "out/z.wav"})
    EXPECT_TRUE(std::filesystem::exists(dir.File(written))) << written << "\n" << r.out;
  // Set CreateDirs, which mirrors every folder of the source path: --keep-tree
  // still writes below the argument alone.
  const ProgramResult lib = Cli({"--to", "wav", "--keep-tree", "--set", "CreateDirs=1", "-o",
                                 dir.File("out2"), dir.File("lib")});
  ASSERT_EQ(lib.exitCode, 0) << lib.err;
  for (const char* written : {"out2/z.wav", "out2/A/x.wav", "out2/A/B/y.wav", "out2/C/w.wav"})
    EXPECT_TRUE(std::filesystem::exists(dir.File(written))) << written << "\n" << lib.out;
  std::size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.File("out2")))
    files += e.is_regular_file();
  EXPECT_EQ(files, 4u);
}

TEST_F(CliKeepTreeTest, NeedsAnOutputFolder) {
  const ProgramResult r = Cli({"--to", "wav", "--keep-tree", "lib"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err.rfind("tarnwick-cli: --keep-tree needs an output folder (-o DIR)\n", 0), 0u)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("lib/z.wav")));
}

// The mirror of a library: 30 files in 3 folders converted, one source
// touched, a second run converting exactly that one, a third none.
TEST_F(CliKeepTreeTest, UpdateConvertsOnlyWhatChanged) {
  TestOggSpec spec;
  spec.rate = 8000;
  spec.frames = 400;
  // Sources from two hours ago, as a library is older than its mirror.
  const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
  for (int f = 0; f < 3; ++f) {
    std::filesystem::create_directories(dir.File("music/F" + std::to_string(f)));
    for (int t = 0; t < 10; ++t) {
      const std::string path =
          dir.File("music/F" + std::to_string(f) + "/t" + std::to_string(t) + ".ogg");
      ASSERT_TRUE(WriteTestOgg(path, spec));
      std::filesystem::last_write_time(path, past);
    }
  }
  const std::vector<std::string> args = {"--to", "wav", "--keep-tree", "--update", "-o", "mirror",
                                         "music"};
  const ProgramResult first = Cli(args);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.err.find("tarnwick-cli: 30 converted, 0 skipped, 0 up to date, 0 failed in "),
            std::string::npos)
      << first.err;
  std::size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.File("mirror")))
    files += e.is_regular_file();
  EXPECT_EQ(files, 30u);

  // The touched source is newer than its target; the other targets stay
  // as they are.
  const std::string touched = dir.File("music/F1/t4.ogg");
  std::filesystem::last_write_time(touched, std::filesystem::file_time_type::clock::now());
  ASSERT_GT(std::filesystem::last_write_time(touched),
            std::filesystem::last_write_time(dir.File("mirror/F1/t4.wav")));
  const auto untouchedTime = std::filesystem::last_write_time(dir.File("mirror/F2/t9.wav"));
  const ProgramResult second = Cli(args);
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.err.find("tarnwick-cli: 1 converted, 0 skipped, 29 up to date, 0 failed in "),
            std::string::npos)
      << second.err;
  EXPECT_NE(second.out.find("t4.ogg\tt4.wav\n"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("t3.ogg\tTarget is up to date\n"), std::string::npos) << second.out;
  EXPECT_GE(std::filesystem::last_write_time(dir.File("mirror/F1/t4.wav")),
            std::filesystem::last_write_time(touched));
  EXPECT_FALSE(std::filesystem::exists(dir.File("mirror/F1/t4_1.wav")));  // replaced, not added
  EXPECT_EQ(std::filesystem::last_write_time(dir.File("mirror/F2/t9.wav")), untouchedTime);

  const ProgramResult third = Cli(args);
  ASSERT_EQ(third.exitCode, 0) << third.err;
  EXPECT_NE(third.err.find("tarnwick-cli: 0 converted, 0 skipped, 30 up to date, 0 failed in "),
            std::string::npos)
      << third.err;
  files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.File("mirror")))
    files += e.is_regular_file();
  EXPECT_EQ(files, 30u);
}

TEST_F(CliKeepTreeTest, CopyImagesBringsTheFolderPicturesOnly) {
  const std::string cover = std::string("\xff\xd8\xff\xe0 not a real JPEG");
  ASSERT_TRUE(WriteFileBytes(dir.File("lib/A/Cover.JPG"), cover));
  ASSERT_TRUE(WriteFileBytes(dir.File("lib/A/B/folder.png"), "png"));
  ASSERT_TRUE(WriteFileBytes(dir.File("lib/A/back.png"), "back"));
  ASSERT_TRUE(WriteFileBytes(dir.File("lib/A/notes.txt"), "notes"));
  const std::vector<std::string> args = {"--to",        "wav", "--keep-tree", "--copy-images",
                                         "--overwrite", "-o",  "out",         "lib"};
  const ProgramResult r = Cli(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(dir.File("out/A/Cover.JPG")), cover);
  EXPECT_EQ(ReadFileBytes(dir.File("out/A/B/folder.png")), "png");
  EXPECT_FALSE(std::filesystem::exists(dir.File("out/A/back.png")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out/A/notes.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out/C/Cover.JPG")));  // not C's picture

  // A picture newer than the source's stays; an older one is replaced.
  ASSERT_TRUE(WriteFileBytes(dir.File("out/A/Cover.JPG"), "edited"));
  ASSERT_TRUE(WriteFileBytes(dir.File("out/A/B/folder.png"), "old"));
  std::filesystem::last_write_time(
      dir.File("out/A/B/folder.png"),
      std::filesystem::last_write_time(dir.File("lib/A/B/folder.png")) - std::chrono::hours(1));
  ASSERT_EQ(Cli(args).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("out/A/Cover.JPG")), "edited");
  EXPECT_EQ(ReadFileBytes(dir.File("out/A/B/folder.png")), "png");
  // Without --copy-images nothing is copied.
  ASSERT_EQ(Cli({"--to", "wav", "--keep-tree", "-o", "plain", "lib"}).exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("plain/A/Cover.JPG")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("plain/A/x.wav")));
}

}  // namespace
}  // namespace tarnwick
