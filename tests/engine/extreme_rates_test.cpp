// Sources at rates far outside what codecs are made for: every target either
// gets a file at a rate its encoder supports or fails its row with a reason;
// nothing crashes, and a source at a rate no target could take is refused
// when it is probed.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/file_list.h"
#include "engine/pipelines.h"
#include "support/pair_pipelines.h"
#include "platform/files.h"
#include "support/audio_maker.h"
#include "support/riff_maker.h"
#include "support/temp_dir.h"
#include "support/test_row.h"

namespace tarnwick {
namespace {

using namespace test;

// A plain 16-bit stereo WAV of `frames` frames whose header states `rate`.
std::string WavAtRate(std::uint32_t rate, std::size_t frames) {
  const std::vector<std::int16_t> pcm = MakePcm(2, 8000, frames, Signal::kNoise, 0.3);
  std::string data;
  for (const std::int16_t s : pcm) data += Le16(static_cast<std::uint16_t>(s));
  const std::string fmt = Le16(1) + Le16(2) + Le32(rate) + Le32(rate * 4u) + Le16(4) + Le16(16);
  return Riff(Chunk("fmt ", fmt) + Chunk("data", data));
}

struct Target {
  const char* name;
  Pipeline pipeline;
  const char* extension;
  std::uint32_t minRate, maxRate;  // what a file of the format lists
};

const Target kTargets[] = {
    {"ogg", ConvertWavToOgg, ".ogg", 8000, 192000},
    {"mp3", ConvertWavToMp3, ".mp3", 8000, 48000},
    {"wav", ConvertWavToWav, ".wav", 1, 0xFFFFFFFFu},
    // Opus plays at 48 kHz whatever rate its encoder took.
    {"opus", &ConvertPairOf<FMT_WAV, FMT_OPUS>, ".opus", 48000, 48000},
};

class ExtremeRateTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(ExtremeRateTest, EveryTargetGivesAFileOrAReason) {
  const std::uint32_t rate = GetParam();
  TempDir dir;
  const std::string source = dir.File("source.wav");
  ASSERT_TRUE(WriteFileBytes(source, WavAtRate(rate, 40)));
  SourceEntry probed;
  std::string reason;
  const bool listed = ProbeFile(source, probed, reason);
  EXPECT_EQ(listed, rate >= 1 && rate <= 768000) << reason;

  ConvOptions options;
  options.ConvertAllPairs = 1;
  for (const Target& t : kTargets) {
    SCOPED_TRACE(t.name);
    const std::string target = dir.File(std::string("target") + t.extension);
    TestRow row;
    const bool converted = t.pipeline(source, target, options, row);
    if (!converted) {
      EXPECT_FALSE(row.control.Reason().empty());
      EXPECT_FALSE(FileExists(target));
      EXPECT_FALSE(listed) << "a listed source converts: " << row.control.Reason();
      continue;
    }
    SourceEntry written;
    ASSERT_TRUE(ProbeFile(target, written, reason)) << reason;
    EXPECT_GE(written.m_sampleRate, t.minRate);
    EXPECT_LE(written.m_sampleRate, t.maxRate);
    if (rate < t.minRate) {
      EXPECT_EQ(written.m_sampleRate, t.minRate) << "the nearest rate";
    }
    RemoveFile(target);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, ExtremeRateTest,
                         ::testing::Values(1u, 2u, 16u, 100u, 7999u, 192001u, 2147483647u,
                                           0u, 768001u, 0xFFFFFFFFu));

// Rates between the MPEG ones (old game sounds at 11000 and 22100 Hz): in
// automatic mode the MP3 target takes the next MPEG rate up, at that rate's
// automatic bit rate, and holds the whole sound; a manual choice the
// encoder refuses fails with the reason and leaves no file.
TEST(ExtremeRateTest, Mp3TargetOfARateBetweenMpegRates) {
  struct Case {
    std::uint32_t source;
    int mpegRate, kbps;  // of the stereo target
  };
  const Case cases[] = {{11000, 11025, 32}, {22100, 24000, 64}, {44000, 44100, 128},
                        {47999, 48000, 128}, {32000, 32000, 64}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string source = dir.File("source.wav");
    ASSERT_TRUE(WriteFileBytes(source, WavAtRate(c.source, c.source)));  // 1 s
    const std::string target = dir.File("target.mp3");
    TestRow row;
    ASSERT_TRUE(ConvertWavToMp3(source, target, ConvOptions(), row)) << row.control.Reason();
    SourceEntry written;
    std::string reason;
    ASSERT_TRUE(ProbeFile(target, written, reason)) << reason;
    EXPECT_EQ(written.m_sampleRate, c.mpegRate);
    EXPECT_EQ(written.m_bitRate, c.kbps);
    EXPECT_NEAR(static_cast<double>(written.m_totalSamples) / c.mpegRate, 1.0, 0.03);

    ConvOptions manual;
    manual.AutoDestMP3EncodingParam = 0;
    manual.MP3SampleRate = static_cast<std::int32_t>(c.source);
    TestRow refused;
    if (c.source == static_cast<std::uint32_t>(c.mpegRate)) continue;
    EXPECT_FALSE(ConvertWavToMp3(source, target, manual, refused));
    EXPECT_NE(refused.control.Reason().find(std::to_string(c.source) + " Hz"), std::string::npos)
        << refused.control.Reason();
    EXPECT_FALSE(FileExists(target));
  }
}

// A manual choice the encoder does not support is refused with the reason,
// never handed to the encoder.
TEST(ExtremeRateTest, ManualOggRateOutsideTheEncoderIsRefused) {
  TempDir dir;
  const std::string source = dir.File("source.wav");
  ASSERT_TRUE(WriteFileBytes(source, WavAtRate(8000, 4000)));
  for (const std::int32_t manual : {16, 7999, 192001}) {
    ConvOptions options;
    options.AutoDestOGGEncodingParam = 0;
    options.OGGSampleRate = manual;
    options.OGGChannels = 2;
    options.OGGBitRate = 64000;
    const std::string target = dir.File("manual.ogg");
    TestRow row;
    EXPECT_FALSE(ConvertWavToOgg(source, target, options, row)) << manual;
    EXPECT_NE(row.control.Reason().find(std::to_string(manual) + " Hz"), std::string::npos)
        << row.control.Reason();
    EXPECT_FALSE(FileExists(target));
  }
}

}  // namespace
}  // namespace tarnwick
