// MP3 targets as other players see them: every one, at every automatic bit
// rate and down to one sample, is a file ffprobe recognises and that ffmpeg
// and mpg123 decode to exactly its source's length. One exception is
// ffmpeg's: at the MPEG-2 and 2.5 rates, where the start to skip (the
// encoder's 576 samples and the decoder's 529) reaches into the second
// frame, a stream that ends in that frame too (46 samples or fewer at 16 kHz) keeps
// 529 samples too many there, since its end trim resets what remains of
// the skip.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pipelines.h"
#include "support/audio_maker.h"
#include "support/decoder_tools.h"
#include "support/mp3_probe.h"
#include "support/pair_pipelines.h"
#include "support/temp_dir.h"
#include "support/test_row.h"

namespace tarnwick {
namespace {

using namespace test;

struct LengthCase {
  int rate, channels;
  std::size_t samples;
  std::size_t ffmpegExtra = 0;
};

TEST(Mp3TargetTest, EveryTargetDecodesToItsSourceLengthElsewhere) {
  if (FindProgram("ffmpeg").empty() || FindProgram("ffprobe").empty() ||
      FindProgram("mpg123").empty())
    GTEST_SKIP() << "ffmpeg, ffprobe or mpg123 is not installed";
  // The automatic bit rates of mono sources below 44.1 kHz (16 and 32 kbps)
  // make frames too small for LAME's own Info frame; the rest make room.
  const LengthCase cases[] = {
      {8000, 1, 8000},   {11025, 1, 11025}, {16000, 1, 16000}, {22050, 1, 22050},
      {32000, 1, 32000}, {24000, 2, 24000}, {44100, 1, 44100}, {44100, 2, 44100},
      {11025, 1, 516},   {16000, 1, 557},   {8000, 1, 48},     {22050, 1, 1, 529},
      {16000, 1, 46, 529}, {44100, 2, 1},   {44100, 1, 1},     {12000, 1, 1151},
      {48000, 1, 3}};
  TempDir dir;
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels, " +
                 std::to_string(c.samples) + " samples");
    const std::string source = dir.File("source.wav");
    ASSERT_TRUE(WriteTestWav16(source, c.channels, c.rate,
                               MakePcm(c.channels, c.rate, c.samples, Signal::kNoise, 0.3)));
    const std::string target = dir.File("target.mp3");
    TestRow row;
    ASSERT_TRUE(ConvertWavToMp3(source, target, ConvOptions(), row)) << row.control.Reason();
    const Mp3FrameWalk walk = WalkMp3Frames(ReadFileBytes(target));
    ASSERT_GE(walk.frames.size(), 2u);
    EXPECT_TRUE(walk.frames[0].xingOrInfo);
    EXPECT_EQ(walk.frames[0].sampleRate, c.rate);
    EXPECT_EQ(FfmpegDecodedSamples(target, c.channels),
              std::optional<std::uint64_t>(c.samples + c.ffmpegExtra));
    EXPECT_EQ(Mpg123DecodedSamples(target, c.channels), std::optional<std::uint64_t>(c.samples));
  }
}

}  // namespace
}  // namespace tarnwick
