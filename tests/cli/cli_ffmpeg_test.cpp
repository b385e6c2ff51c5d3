// The command-line program with files read through FFmpeg: listed with
// their facts, converted to every target, refused ones named with their
// reason, and --help naming the types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/product_addresses.h"
#include "platform/files.h"
#include "support/audio_maker.h"
#include "support/av_maker.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::ProgramResult;

// Runs the built command-line program on audio written through FFmpeg muxers and checks exit code,
// standard output and standard error. The fixture writes sources into a temporary folder that also
// holds the program's store and targets. One test lists that folder, one converts a good file
// beside a refused one, and one reads the help text.
ProgramResult RunCli(const std::vector<std::string>& args) {
  return test::RunProgram(TARNWICK_CLI, args);
}

class CliFfmpegTest : public ::testing::Test {
 protected:
  std::string Make(const std::string& name, const char* muxer, const char* codec, int rate,
                   std::size_t frames) {
    // Channels stay at the spec's default, which the listing test expects to show as Stereo. A
    // failed write is reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    test::AvTestSpec spec;
    spec.muxer = muxer;
    spec.codec = codec;
    spec.rate = rate;
    spec.frames = frames;
    const std::string path = dir.File(name);
    EXPECT_TRUE(test::WriteAvTestFile(path, spec));
    return path;
  }
  test::TempDir dir;
};

TEST_F(CliFfmpegTest, ListsAFoldersOtherAudioAfterItsNativeFiles) {
  Make("b.m4a", "ipod", "alac", 48000, 48000 * 65);
  Make("a.AIFF", "aiff", "pcm_s16be", 22050, 22050 * 2);
  Make("c.wv", "wv", "wavpack", 44100, 44100);
  test::TestOggSpec ogg;
  ASSERT_TRUE(test::WriteTestOgg(dir.File("z.ogg"), ogg));
  const ProgramResult r = RunCli({"--store", dir.File("store"), dir.path()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = [&r] {
    std::vector<std::string> v;
    // Only text ended by a line break counts as a line, so an unended tail would be missing from
    // the count below.
    for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
      v.push_back(r.out.substr(at, end - at));
    return v;
  }();
  ASSERT_EQ(lines.size(), 4u) << r.out;
  // The Ogg file comes first although its name sorts last; the other three follow by name.
  EXPECT_EQ(lines[0].substr(0, 6), "z.ogg\t");
  // 22050 Hz x 16 bits x 2 channels is 705600 bits a second, shown cut down to 705 kbps.
  EXPECT_EQ(lines[1], "a.AIFF\t00:02\t705 kbps\t22050 Hz\tStereo");
  EXPECT_EQ(lines[2].substr(0, 12), "b.m4a\t01:05\t") << lines[2];
  EXPECT_EQ(lines[2].substr(lines[2].size() - 16), "\t48000 Hz\tStereo");
  EXPECT_EQ(lines[3].substr(0, 11), "c.wv\t00:01\t");
}

TEST_F(CliFfmpegTest, ConvertsToEveryTargetAndNamesTheRefusedWithTheirReason) {
  const std::string song = Make("song.m4a", "ipod", "aac", 44100, 44100);
  const std::string playlist = dir.File("list.m4a");
  // The name says audio but the content is a text playlist that points at another file, so the
  // program must judge by content.
  ASSERT_TRUE(test::WriteFileBytes(playlist,
                                   "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n/etc/passwd\n"));
  for (const char* to : {"ogg", "mp3", "wav"}) {
    SCOPED_TRACE(to);
    const ProgramResult r =
        RunCli({"--store", dir.File("store"), "--set", "DestOutputFolderOpt=399", "--set",
                "DestSpecifiedFolder=" + dir.File("out"), "--to", to, song, playlist});
    // The refused playlist makes no row: it is named on standard error only and leaves the exit
    // code at 0.
    EXPECT_EQ(r.exitCode, 0) << "every row produced a file";
    EXPECT_EQ(r.out, "song.m4a\tsong." + std::string(to) + "\n");
    EXPECT_NE(r.err.find("list.m4a: the file holds Apple HTTP Live Streaming data, not audio of a "
                         "kind its name says"),
              std::string::npos)
        << r.err;
    // A missing target counts as size 0 and so fails too.
    EXPECT_GT(GetFileSize(dir.File("out/song." + std::string(to))).value_or(0), 1000u);
  }
}

TEST(CliFfmpegHelpTest, HelpNamesTheOtherAudioTypes) {
  const ProgramResult r = RunCli({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  // Matched as one unbroken run, so reordering or wrapping these names in the help text fails the
  // test.
  EXPECT_NE(r.out.find("M4A/AAC/ALAC, AIFF, CAF, WMA, APE, WavPack, Matroska/WebM"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace tarnwick
