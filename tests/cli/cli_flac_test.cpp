// FLAC from the command line: its options by --set (held to their allowed
// values), and a damaged source named with its reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/audio_maker.h"
#include "support/decoder_tools.h"
#include "support/flac_maker.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using namespace test;

// Runs the built command line program on generated audio and judges it by exit status, printed
// lines and the targets it leaves. Each test writes its source into the fixture's dir, starts the
// program through Cli, then looks for the result under out/ there. Targets are read back by
// decoding them or by asking ffprobe, so the options are checked in the audio file itself. A
// refused option is expected to end with status 2, a source that fails to convert with status 1.
class CliFlacTest : public ::testing::Test {
 protected:
  // The common options go in front of the test's own arguments. Targets land in out/ because
  // DestOutputFolderOpt=399 comes with a DestSpecifiedFolder, and the separate store folder keeps
  // each test to its own settings.
  ProgramResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--store", store.path(), "--set", "DestOutputFolderOpt=399",
                               "--set", "DestSpecifiedFolder=" + dir.File("out")});
    return RunProgram(TARNWICK_CLI, args, dir.path());
  }
  TempDir dir, store;
};

TEST_F(CliFlacTest, SetReachesEveryFlacOption) {
  // The source is 16-bit stereo at 44100 Hz, so the 24 bits, 48000 Hz and single channel expected
  // below cannot come from passing it through unchanged.
  ASSERT_TRUE(WriteTestWav16(dir.File("song.wav"), 2, 44100, MakePcm(2, 44100, 44100, Signal::kTone)));
  const ProgramResult r =
      Cli({"--to", "flac", "--set", "FLACBitsPerSample=24", "--set", "FLACCompressionLevel=8",
           "--set", "AutoDestFLACEncodingParam=0", "--set", "FLACSampleRate=48000", "--set",
           "FLACChannels=1", "--set", "AmplifyFLAC=1", "--set", "AmplifyFLACCoeff=200", "--set",
           "FLACID3TagOpt=2", "--set", "FLACVerify=1", dir.File("song.wav")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "song.wav\tsong.flac\n");
  DecodedFlac d;
  ASSERT_TRUE(DecodeFlacFile(dir.File("out/song.flac"), d));
  EXPECT_TRUE(d.clean);
  EXPECT_EQ(d.bits, 24);
  EXPECT_EQ(d.rate, 48000);
  EXPECT_EQ(d.channels, 1);
  EXPECT_TRUE(d.comments.empty());

  struct Refused {
    const char* set;
    const char* says;
  };
  // Each value lies near its allowed ones, such as 9 above the range 0 to 8, or 20 between 16 and
  // 24. Only a part of the message is compared, for the rates just the start of the list.
  for (const Refused& c : {Refused{"FLACCompressionLevel=9", "a whole number from 0 to 8"},
                           Refused{"FLACBitsPerSample=20", "one of 0, 16 or 24"},
                           Refused{"FLACSampleRate=44000", "one of 6000"},
                           Refused{"FLACChannels=6", "one of 1 or 2"},
                           Refused{"FLACID3TagOpt=3", "one of 0, 1 or 2"}}) {
    SCOPED_TRACE(c.set);
    const ProgramResult refused = Cli({"--to", "flac", "--set", c.set, dir.File("song.wav")});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
  }
}

// The highest rates the FLAC and WAV pages offer reach the targets, as
// ffprobe reads them.
TEST_F(CliFlacTest, FlacAndWavTargetsTakeTheHighestOfferedRates) {
  const std::string ffprobe = FindProgram("ffprobe");
  if (ffprobe.empty()) GTEST_SKIP() << "ffprobe is not installed";
  ASSERT_TRUE(WriteTestWav16(dir.File("song.wav"), 2, 44100, MakePcm(2, 44100, 4410, Signal::kTone)));
  // Both rates write the same song.flac and song.wav, so the second round has to overwrite, which
  // TargetExistsOpt=22 asks for.
  for (const char* rate : {"176400", "192000"}) {
    for (const char* format : {"flac", "wav"}) {
      SCOPED_TRACE(std::string(format) + " " + rate);
      const std::string upper = format == std::string("flac") ? "FLAC" : "WAV";
      const ProgramResult r =
          Cli({"--to", format, "--set", "TargetExistsOpt=22", "--set",
               "AutoDest" + upper + "EncodingParam=0", "--set", upper + "SampleRate=" + rate,
               dir.File("song.wav")});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const ProgramResult probe =
          RunProgram(ffprobe, {"-v", "error", "-show_entries", "stream=sample_rate", "-of",
                               "default=nw=1:nk=1", dir.File(std::string("out/song.") + format)});
      EXPECT_EQ(probe.out, std::string(rate) + "\n") << probe.err;
    }
  }
}

TEST_F(CliFlacTest, ADamagedSourceIsNamedWithItsReason) {
  TestFlacSpec spec;
  spec.frames = 44100;
  std::string bytes = MakeTestFlac(spec);
  // The start of the stream stays and its end is lost: 9000 bytes would become 6000.
  bytes.resize(bytes.size() * 2 / 3);
  ASSERT_TRUE(WriteFileBytes(dir.File("cut.flac"), bytes));
  const ProgramResult r = Cli({"--to", "wav", dir.File("cut.flac")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "cut.flac\tConversion Failure\n");
  EXPECT_EQ(r.err.rfind("cut.flac: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("FLAC"), std::string::npos) << r.err;
  // A conversion that fails midway must not leave a partial target behind.
  EXPECT_FALSE(std::filesystem::exists(dir.File("out/cut.wav")));
}

}  // namespace
}  // namespace tarnwick
