// WAV targets follow the format's rules for every width and channel count
// the options give, and keep a surround source's channels where it is not
// mixed down: read with a RIFF walk, sox, ffprobe and flac.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "options/conv_options.h"
#include "support/audio_maker.h"
#include "support/pair_pipelines.h"
#include "support/riff_maker.h"
#include "support/riff_walker.h"
#include "support/temp_dir.h"
#include "support/test_row.h"
#include "support/wave_tools.h"

namespace tarnwick {
namespace {

using namespace test;

constexpr long kRate = 44100;
constexpr std::size_t kFrames = 4001;  // odd: a mono 8 or 24-bit target has an odd data size

enum class Source {
  kStereoWav,     // 16-bit, the plain record
  kSidesWav,      // six 16-bit channels, extensible with mask 0x60F (side surrounds)
  kFiveOneOgg,    // Vorbis 5.1: front left, centre, front right, back left and right, LFE
};

// Six channels of 16-bit PCM with the extensible record and `mask`.
std::string ExtensibleWav6(std::uint32_t mask, const std::vector<std::int16_t>& pcm) {
  const std::string fmt = Le16(0xFFFE) + Le16(6) + Le32(kRate) + Le32(kRate * 12) + Le16(12) +
                          Le16(16) + Le16(22) + Le16(16) + Le32(mask) + SubFormatGuid(1);
  std::string data;
  for (const std::int16_t v : pcm) data += Le16(static_cast<std::uint16_t>(v));
  return Riff(Chunk("fmt ", fmt) + Chunk("data", data));
}

// Makes the source; `data` receives its audio bytes where it is a WAV file.
std::string MakeSource(Source s, const TempDir& dir, std::string& data) {
  if (s == Source::kFiveOneOgg) {
    TestOggSpec spec;
    spec.channels = 6;
    spec.rate = kRate;
    spec.frames = kFrames;
    const std::string path = dir.File("in.ogg");
    EXPECT_TRUE(WriteTestOgg(path, spec));
    return path;
  }
  const int channels = s == Source::kStereoWav ? 2 : 6;
  const std::vector<std::int16_t> pcm = MakePcm(channels, kRate, kFrames, Signal::kNoise);
  const std::string path = dir.File("in.wav");
  if (s == Source::kStereoWav)
    EXPECT_TRUE(WriteTestWav16(path, channels, kRate, pcm));
  else
    EXPECT_TRUE(WriteFileBytes(path, ExtensibleWav6(0x60F, pcm)));
  const RiffWalk walk = WalkRiff(ReadFileBytes(path));
  if (const RiffChunk* chunk = walk.Find("data"))
    data = ReadFileBytes(path).substr(chunk->body, chunk->size);
  return path;
}

struct TargetCase {
  const char* name;
  Source source;
  int bits;       // the options' width; 0: automatic
  int channels;   // the options' channel count (with a width)
  bool mix;       // MixSurroundDown
  // What the target holds.
  unsigned tag, outChannels, outBits;
  std::uint32_t mask;     // of an extensible record
  const char* chunks;     // the walk's identifiers
  const char* ffprobe;    // codec, channels, layout
  bool sameAudio;         // the source's audio bytes, as they are
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class WavTargetFormat : public ::testing::TestWithParam<TargetCase> {};

TEST_P(WavTargetFormat, FollowsTheFormatsRules) {
  const TargetCase& c = GetParam();
  TempDir dir;
  std::string sourceData;
  const std::string src = MakeSource(c.source, dir, sourceData);
  ConvOptions options;
  options.MixSurroundDown = c.mix ? 1 : 0;
  if (c.bits != 0) {
    options.AutoDestWAVEncodingParam = 0;
    options.WAVBitsPerSample = c.bits;
    options.WAVChannelNum = c.channels;
    options.WAVSampleRate = kRate;
  }
  const std::string dst = dir.File("out.wav");
  TestRow row;
  const auto convert = c.source == Source::kFiveOneOgg ? ConvertOggToWav : ConvertWavToWav;
  ASSERT_TRUE(convert(src, dst, options, row)) << row.control.Reason();

  const std::string file = ReadFileBytes(dst);
  const RiffWalk walk = WalkRiff(file);
  ASSERT_EQ(walk.error, "");
  EXPECT_EQ(walk.Ids(), c.chunks);
  const RiffChunk* fmt = walk.Find("fmt ");
  const RiffChunk* data = walk.Find("data");
  ASSERT_TRUE(fmt && data);
  const FmtRecord r = ParseFmt(file.substr(fmt->body, fmt->size));
  EXPECT_EQ(r.tag, c.tag);
  EXPECT_EQ(r.channels, c.outChannels);
  EXPECT_EQ(r.bits, c.outBits);
  EXPECT_EQ(fmt->size, c.tag == 1 ? 16u : c.tag == 3 ? 18u : 40u);
  if (c.tag == 0xFFFE) {
    EXPECT_EQ(r.extraSize, 22u);
    EXPECT_EQ(r.validBits, c.outBits);
    EXPECT_EQ(r.channelMask, c.mask);
    EXPECT_TRUE(r.subFormat == SubFormatGuid(c.outBits == 32 ? 3 : 1));
  }
  const std::uint64_t frames = data->size / r.blockAlign;
  EXPECT_EQ(frames, kFrames);
  if (const RiffChunk* fact = walk.Find("fact")) {
    EXPECT_EQ(ReadLe32(file, fact->body), kFrames);
  }
  if (c.sameAudio) {
    EXPECT_TRUE(file.compare(data->body, data->size, sourceData) == 0);
  }

  const WaveToolReport tools = ReadWithTools(dst, c.outBits <= 24);
  EXPECT_EQ(tools.remarks, "");
  EXPECT_EQ(tools.soxSamples, kFrames);
  EXPECT_EQ(tools.ffprobe, c.ffprobe + ("," + std::to_string(kFrames)));
}

INSTANTIATE_TEST_SUITE_P(
    Options, WavTargetFormat,
    ::testing::Values(
        // Unchanged: 16-bit stereo and mono, and what a mix makes of 5.1.
        TargetCase{"Automatic", Source::kStereoWav, 0, 0, true, 1, 2, 16, 0, "fmt  data",
                   "pcm_s16le,2,unknown", true},
        TargetCase{"SurroundMixed", Source::kFiveOneOgg, 0, 0, true, 1, 2, 16, 0, "fmt  data",
                   "pcm_s16le,2,unknown", false},
        TargetCase{"SurroundFirstTwoByTheOptions", Source::kSidesWav, 16, 2, false, 1, 2, 16, 0,
                   "fmt  data", "pcm_s16le,2,unknown", false},
        // Wider samples: the extensible record; floats: the float record
        // with its fact chunk.
        TargetCase{"Stereo24", Source::kStereoWav, 24, 2, true, 0xFFFE, 2, 24, 0x3, "fmt  data",
                   "pcm_s24le,2,stereo", false},
        TargetCase{"Mono24", Source::kStereoWav, 24, 1, true, 0xFFFE, 1, 24, 0x4, "fmt  data",
                   "pcm_s24le,1,mono", false},
        TargetCase{"StereoFloat", Source::kStereoWav, 32, 2, true, 3, 2, 32, 0, "fmt  fact data",
                   "pcm_f32le,2,unknown", false},
        // An odd data size: the pad byte follows.
        TargetCase{"Mono8", Source::kStereoWav, 8, 1, true, 1, 1, 8, 0, "fmt  data",
                   "pcm_u8,1,unknown", false},
        // Not mixed down, an automatic target keeps every channel at its
        // position: the side surrounds as they are, Vorbis 5.1 in WAVE order.
        TargetCase{"SurroundKept", Source::kSidesWav, 0, 0, false, 0xFFFE, 6, 16, 0x60F,
                   "fmt  data", "pcm_s16le,6,5.1(side)", true},
        TargetCase{"VorbisSurroundKept", Source::kFiveOneOgg, 0, 0, false, 0xFFFE, 6, 16, 0x3F,
                   "fmt  data", "pcm_s16le,6,5.1", false}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tarnwick
