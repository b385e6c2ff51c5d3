// Opus files against the reference tools (opus-tools): a file opusenc made
// converts to the WAV opusdec makes of it, and the program's Opus targets
// decode with opusdec to exactly the source's length at 48 kHz.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/format_registry.h"
#include "engine/pipelines.h"
#include "support/audio_maker.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/test_row.h"

namespace tarnwick {
namespace {

using namespace test;

// A 16-bit PCM WAV file's channel count and samples (interleaved), found by
// its chunks, as opusdec writes it.
struct Wav16 {
  int channels = 0;
  std::vector<std::int16_t> samples;
  std::size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

Wav16 ReadWav16(const std::string& path) {
  const std::string b = ReadFileBytes(path);
  Wav16 w;
  const auto le = [&](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
  };
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const std::size_t size = le(at + 4, 4);
    if (id == "fmt ") w.channels = static_cast<int>(le(at + 10, 2));
    if (id == "data") {
      for (std::size_t i = at + 8; i + 1 < std::min(b.size(), at + 8 + size); i += 2)
        w.samples.push_back(static_cast<std::int16_t>(le(i, 2)));
      break;
    }
    at += 8 + size + (size & 1);
  }
  return w;
}

bool ToolsPresent() {
  return RunProgram("/usr/bin/opusenc", {"--version"}).exitCode == 0 &&
         RunProgram("/usr/bin/opusdec", {"--version"}).exitCode == 0;
}

class OpusReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ToolsPresent()) GTEST_SKIP() << "opus-tools is not installed (scripts/install-deps.sh)";
  }
  // opusdec's 16-bit output at 48 kHz, without dither.
  Wav16 Opusdec(const std::string& opus) {
    const std::string out = opus + ".ref.wav";
    const ProgramResult r = RunProgram(
        "/usr/bin/opusdec", {"--quiet", "--rate", "48000", "--no-dither", opus, out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadWav16(out);
  }
  TempDir dir;
  TestRow row;
};

// A file opusenc made (stereo and 5.1) to WAV: opusdec's samples within 1
// LSB, to the sample in length.
TEST_F(OpusReferenceTest, OpusencFileConvertsAsOpusdecDecodesIt) {
  for (const int channels : {2, 6}) {
    SCOPED_TRACE(channels);
    const std::string wav = dir.File("in.wav"), opus = dir.File("enc.opus");
    ASSERT_TRUE(WriteTestWav16(wav, channels, 44100, MakePcm(channels, 44100, 50000, Signal::kTone)));
    const ProgramResult enc =
        RunProgram("/usr/bin/opusenc", {"--quiet", "--bitrate", "128", wav, opus});
    ASSERT_EQ(enc.exitCode, 0) << enc.err;
    const Wav16 reference = Opusdec(opus);
    ConvOptions options;
    options.MixSurroundDown = 0;  // every channel, as it is
    const std::string out = dir.File("out.wav");
    ASSERT_TRUE(ConvertFile(*FormatOf(FMT_OPUS), *FormatOf(FMT_WAV), opus, out, options, row))
        << row.control.Reason();
    const Wav16 ours = ReadWav16(out);
    ASSERT_EQ(ours.channels, channels);
    ASSERT_EQ(reference.channels, channels);
    ASSERT_EQ(ours.Frames(), reference.Frames());
    EXPECT_EQ(ours.Frames(), (50000u * 48000 + 44099) / 44100);
    // Both in WAVE order (front left, front right, centre, ...).
    int worst = 0;
    for (std::size_t i = 0; i < ours.samples.size(); ++i)
      worst = std::max(worst, std::abs(ours.samples[i] - reference.samples[i]));
    EXPECT_LE(worst, 1);
  }
}

// Our Opus targets from sources at 8 to 96 kHz, of 1, 2 and 6 channels,
// decode with opusdec to exactly their length at 48 kHz.
TEST_F(OpusReferenceTest, TargetsDecodeToTheSourcesLength) {
  for (const long rate : {8000L, 22050L, 44100L, 48000L, 96000L}) {
    for (const int channels : {1, 2, 6}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels));
      const std::size_t frames = static_cast<std::size_t>(rate) + 77;
      const std::string wav = dir.File("src.wav"), opus = dir.File("out.opus");
      ASSERT_TRUE(WriteTestWav16(wav, channels, rate, MakePcm(channels, rate, frames, Signal::kTone)));
      ASSERT_TRUE(ConvertFile(*FormatOf(FMT_WAV), *FormatOf(FMT_OPUS), wav, opus, ConvOptions(), row))
          << row.control.Reason();
      const Wav16 decoded = Opusdec(opus);
      EXPECT_EQ(decoded.channels, channels == 1 ? 1 : 2);
      EXPECT_EQ(decoded.Frames(), (frames * 48000 + rate - 1) / rate);
    }
  }
}

}  // namespace
}  // namespace tarnwick
