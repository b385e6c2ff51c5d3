// Surround sources mixed down to the target's channels by channel position:
// each source channel carries its own tone, and each tone is measured in
// every target channel.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pipelines.h"
#include "support/pair_pipelines.h"
#include "options/conv_options.h"
#include "support/audio_maker.h"
#include "support/mp3_probe.h"
#include "support/riff_maker.h"
#include "support/riff_walker.h"
#include "support/temp_dir.h"
#include "support/test_row.h"

namespace tarnwick {
namespace {

using namespace test;

constexpr long kRate = 44100;
constexpr std::size_t kFrames = 44100;  // a whole number of cycles of every tone
constexpr double kAmplitude = 0.5;

// Where a source channel sounds, as far as a stereo mix tells them apart.
enum Speaker { kL, kR, kC, kLfe, kSurroundL, kSurroundR };

// Each position's share of the left and right target channels: fronts at
// full level, centre and surrounds at -3 dB, no LFE, all scaled so each
// side's gains of a 5.1 source sum to 1.
struct Share {
  double left, right;
};
Share MixShare(Speaker s) {
  constexpr double h = 0.70710678, k = 1.0 / (1.0 + 2.0 * h);
  switch (s) {
    case kL: return {k, 0};
    case kR: return {0, k};
    case kC: return {h * k, h * k};
    case kSurroundL: return {h * k, 0};
    case kSurroundR: return {0, h * k};
    case kLfe: break;
  }
  return {0, 0};
}

// The sources, each with its channels' speakers in file order.
enum class Source { kOgg51, kWavExtensibleSides, kWav8Bit };
std::vector<Speaker> SpeakersOf(Source s) {
  if (s == Source::kOgg51) return {kL, kC, kR, kSurroundL, kSurroundR, kLfe};  // Vorbis order
  return {kL, kR, kC, kLfe, kSurroundL, kSurroundR};  // mask 0x60F, or the default WAVE order
}

// A six-channel 16-bit extensible WAV file (sub-format PCM) of interleaved
// `pcm`, with the channel mask `mask`.
std::string ExtensibleWav6(std::uint32_t mask, const std::vector<std::int16_t>& pcm) {
  const std::string guidTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  const std::string fmt = Le16(0xFFFE) + Le16(6) + Le32(kRate) + Le32(kRate * 12) + Le16(12) +
                          Le16(16) + Le16(22) + Le16(16) + Le32(mask) + Le16(1) + guidTail;
  std::string data;
  for (const std::int16_t v : pcm) data += Le16(static_cast<std::uint16_t>(v));
  return Riff(Chunk("fmt ", fmt) + Chunk("data", data));
}

// The channel of a WAVE-ordered target that source channel `ch` goes to:
// Vorbis's centre, front right and LFE move; the WAV sources are in WAVE
// order already.
int WaveIndex(Source s, int ch) {
  static const int kFromVorbis[6] = {0, 2, 1, 4, 5, 3};
  return s == Source::kOgg51 ? kFromVorbis[ch] : ch;
}

std::string MakeSource(Source s, const TempDir& dir) {
  const std::vector<std::int16_t> pcm = MakePcm(6, kRate, kFrames, Signal::kTone, kAmplitude);
  if (s == Source::kOgg51) {
    TestOggSpec spec;
    spec.channels = 6;
    spec.rate = kRate;
    spec.pcm = pcm;
    spec.quality = 0.6f;
    const std::string path = dir.File("five-one.ogg");
    EXPECT_TRUE(WriteTestOgg(path, spec));
    return path;
  }
  const std::string path = dir.File("five-one.wav");
  if (s == Source::kWavExtensibleSides) {
    EXPECT_TRUE(WriteFileBytes(path, ExtensibleWav6(0x60F, pcm)));  // FL FR FC LFE SL SR
    return path;
  }
  std::string data;
  for (const std::int16_t v : pcm) data += static_cast<char>((v >> 8) + 128);
  const std::string fmt = Le16(1) + Le16(6) + Le32(kRate) + Le32(kRate * 6) + Le16(6) + Le16(8);
  EXPECT_TRUE(WriteFileBytes(path, Riff(Chunk("fmt ", fmt) + Chunk("data", data))));
  return path;
}

// Channel `c` of the 16-bit PCM of a WAV file.
std::vector<std::int16_t> WavChannel(const std::string& bytes, int channels, int c) {
  const RiffWalk walk = WalkRiff(bytes);
  const RiffChunk* data = walk.Find("data");
  EXPECT_TRUE(data) << walk.error;
  if (!data) return {};
  std::vector<std::int16_t> out;
  const std::size_t end = data->body + data->size;
  for (std::size_t at = data->body + 2 * c; at + 1 < end; at += 2 * channels) {
    out.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                            static_cast<unsigned char>(bytes[at + 1]) << 8));
  }
  return out;
}

enum class Target { kWav, kOgg, kMp3 };

// The target's channels, decoded.
std::vector<std::vector<std::int16_t>> TargetChannels(Target t, const std::string& path) {
  std::vector<std::vector<std::int16_t>> out;
  if (t == Target::kWav) {
    const std::string bytes = ReadFileBytes(path);
    const RiffWalk walk = WalkRiff(bytes);
    const RiffChunk* fmt = walk.Find("fmt ");
    const int channels =
        fmt ? static_cast<int>(ParseFmt(bytes.substr(fmt->body, fmt->size)).channels) : 0;
    for (int c = 0; c < channels; ++c) out.push_back(WavChannel(bytes, channels, c));
  } else if (t == Target::kOgg) {
    DecodedOgg d;
    EXPECT_TRUE(DecodeOggFile(path, d));
    for (int c = 0; c < d.channels; ++c) out.push_back(d.Channel(c));
  } else {
    Mp3Decoded d;
    EXPECT_TRUE(DecodeMp3File(path, d));
    for (int c = 0; c < d.channels; ++c) out.push_back(ChannelOf(d.pcm, d.channels, c));
  }
  return out;
}

struct MixCase {
  const char* name;
  Source source;
  Target target;
  int channels;  // the target's options ask for this many; 0: automatic
  bool mix;      // MixSurroundDown
};
void PrintTo(const MixCase& c, std::ostream* os) { *os << c.name; }

class SurroundMix : public ::testing::TestWithParam<MixCase> {};

TEST_P(SurroundMix, EveryToneLandsWhereItsPositionSays) {
  const MixCase& c = GetParam();
  TempDir dir;
  const std::string src = MakeSource(c.source, dir);
  ConvOptions options;
  options.MixSurroundDown = c.mix ? 1 : 0;
  if (c.channels != 0) {
    options.AutoDestWAVEncodingParam = 0;
    options.WAVChannelNum = c.channels;
    options.WAVSampleRate = kRate;
    options.AutoDestMP3EncodingParam = 0;
    options.MP3ChannelMode = c.channels == 1 ? 3 : 0;
    options.MP3SampleRate = kRate;
  }
  const bool fromOgg = c.source == Source::kOgg51;
  const auto pipeline = c.target == Target::kWav ? (fromOgg ? ConvertOggToWav : ConvertWavToWav)
                        : c.target == Target::kOgg ? (fromOgg ? ConvertOggToOgg : ConvertWavToOgg)
                                                   : (fromOgg ? ConvertOggToMp3 : ConvertWavToMp3);
  const std::string dst = dir.File("target");
  TestRow row;
  ASSERT_TRUE(pipeline(src, dst, options, row));
  const auto out = TargetChannels(c.target, dst);
  // Not mixed down, an automatic WAV target keeps every channel, in WAVE
  // order; other targets take the first two.
  const bool everyChannel = !c.mix && c.channels == 0 && c.target == Target::kWav;
  const bool mono = c.channels == 1;
  ASSERT_EQ(out.size(), everyChannel ? 6u : mono ? 1u : 2u);

  // Lossy coding moves levels by a few per cent.
  const bool lossless = !fromOgg && c.target == Target::kWav;
  const double tolerance = lossless ? 0.01 : 0.1;
  const std::vector<Speaker> speakers = SpeakersOf(c.source);
  for (int ch = 0; ch < 6; ++ch) {
    SCOPED_TRACE("source channel " + std::to_string(ch));
    Share share = c.mix ? MixShare(speakers[ch]) : Share{ch == 0 ? 1.0 : 0.0, ch == 1 ? 1.0 : 0.0};
    if (mono) share = {(share.left + share.right) / 2, 0};
    std::vector<double> wanted = {share.left * kAmplitude, share.right * kAmplitude};
    if (everyChannel) {
      // libvorbis keeps no more than the lowest band of an LFE channel: the
      // tone of the Ogg source's is gone, and must not show elsewhere.
      wanted.assign(6, 0.0);
      if (!(fromOgg && speakers[ch] == kLfe))
        wanted[static_cast<std::size_t>(WaveIndex(c.source, ch))] = kAmplitude;
    }
    for (std::size_t o = 0; o < out.size(); ++o) {
      const double level = ToneLevel(out[o], kRate, ToneFrequency(ch));
      EXPECT_NEAR(level, wanted[o], tolerance * wanted[o] + 0.01) << "target channel " << o;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pipelines, SurroundMix,
    ::testing::Values(
        MixCase{"OggToWavStereo", Source::kOgg51, Target::kWav, 0, true},
        MixCase{"OggToWavMono", Source::kOgg51, Target::kWav, 1, true},
        MixCase{"OggToWavEveryChannel", Source::kOgg51, Target::kWav, 0, false},
        MixCase{"OggToWavFirstTwo", Source::kOgg51, Target::kWav, 2, false},
        MixCase{"OggToOggStereo", Source::kOgg51, Target::kOgg, 0, true},
        MixCase{"OggToMp3Mono", Source::kOgg51, Target::kMp3, 1, true},
        MixCase{"OggToMp3FirstTwo", Source::kOgg51, Target::kMp3, 0, false},
        MixCase{"ExtensibleWavToWavStereo", Source::kWavExtensibleSides, Target::kWav, 0, true},
        MixCase{"ExtensibleWavToWavMono", Source::kWavExtensibleSides, Target::kWav, 1, true},
        MixCase{"ExtensibleWavToWavEveryChannel", Source::kWavExtensibleSides, Target::kWav, 0,
                false},
        MixCase{"ExtensibleWavToWavFirstTwo", Source::kWavExtensibleSides, Target::kWav, 2,
                false},
        MixCase{"ExtensibleWavToOggStereo", Source::kWavExtensibleSides, Target::kOgg, 0, true},
        MixCase{"ExtensibleWavToMp3Stereo", Source::kWavExtensibleSides, Target::kMp3, 0, true},
        MixCase{"EightBitWavToWavStereo", Source::kWav8Bit, Target::kWav, 0, true},
        MixCase{"EightBitWavToWavEveryChannel", Source::kWav8Bit, Target::kWav, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A chained Ogg file whose links change the channel layout: each link is
// mixed by its own layout, so in a 5.1 link the centre sounds on both sides
// and front right only on the right, and a stereo link passes unchanged,
// whichever comes first. Both links last one second at 44.1 kHz.
struct ChainCase {
  const char* name;
  std::vector<int> channels;  // per link
};
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class ChainedSurroundMix : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ChainedSurroundMix, EachLinkIsMixedByItsOwnLayout) {
  const ChainCase& c = GetParam();
  TempDir dir;
  std::vector<TestOggSpec> links;
  for (const int channels : c.channels) {
    TestOggSpec link;
    link.channels = channels;
    link.rate = kRate;
    link.pcm = MakePcm(channels, kRate, kFrames, Signal::kTone, kAmplitude);
    link.quality = 0.6f;
    links.push_back(link);
  }
  const std::string src = dir.File("chain.ogg");
  ASSERT_TRUE(WriteTestOggChain(src, links));
  const std::string dst = dir.File("chain.wav");
  TestRow row;
  ASSERT_TRUE(ConvertOggToWav(src, dst, ConvOptions{}, row));
  const auto out = TargetChannels(Target::kWav, dst);
  ASSERT_EQ(out.size(), 2u);
  ASSERT_EQ(out[0].size(), links.size() * kFrames);

  for (std::size_t l = 0; l < links.size(); ++l) {
    const int channels = c.channels[l];
    const std::vector<Speaker> speakers =
        channels == 2 ? std::vector<Speaker>{kL, kR} : SpeakersOf(Source::kOgg51);
    for (int ch = 0; ch < channels; ++ch) {
      SCOPED_TRACE("link " + std::to_string(l) + ", source channel " + std::to_string(ch));
      // A stereo link is not mixed: each side at full level.
      const Share share = channels == 2 ? Share{ch == 0 ? 1.0 : 0.0, ch == 1 ? 1.0 : 0.0}
                                        : MixShare(speakers[ch]);
      const double wanted[2] = {share.left * kAmplitude, share.right * kAmplitude};
      for (std::size_t o = 0; o < 2; ++o) {
        const auto begin = out[o].begin() + static_cast<std::ptrdiff_t>(l * kFrames);
        const std::vector<std::int16_t> segment(begin, begin + kFrames);
        const double level = ToneLevel(segment, kRate, ToneFrequency(ch));
        EXPECT_NEAR(level, wanted[o], 0.1 * wanted[o] + 0.01) << "target channel " << o;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Links, ChainedSurroundMix,
                         ::testing::Values(ChainCase{"StereoThenFiveOne", {2, 6}},
                                           ChainCase{"FiveOneThenStereo", {6, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every channel the same full-scale sine, in phase: the mix reaches full
// scale and no further, so each target sample is the source's sample; a mix
// that clipped (or was scaled too far) would change the wave's shape.
TEST(SurroundMixLevel, FullScaleInputMixesWithoutClipping) {
  TempDir dir;
  const std::vector<std::int16_t> sine = MakePcm(1, kRate, kFrames, Signal::kTone, 1.0);
  std::vector<std::int16_t> pcm;
  for (const std::int16_t v : sine) pcm.insert(pcm.end(), 6, v);
  const std::string src = dir.File("loud.wav");
  ASSERT_TRUE(WriteFileBytes(src, ExtensibleWav6(0x3F, pcm)));  // FL FR FC LFE BL BR
  for (const int channels : {2, 1}) {
    SCOPED_TRACE(std::to_string(channels) + " target channels");
    ConvOptions options;
    options.AutoDestWAVEncodingParam = channels == 1 ? 0 : 1;
    options.WAVChannelNum = channels;
    options.WAVSampleRate = kRate;
    const std::string dst = dir.File("loud-target.wav");
    TestRow row;
    ASSERT_TRUE(ConvertWavToWav(src, dst, options, row));
    const std::string bytes = ReadFileBytes(dst);
    for (int o = 0; o < channels; ++o) {
      const std::vector<std::int16_t> out = WavChannel(bytes, channels, o);
      ASSERT_EQ(out.size(), sine.size());
      int worst = 0;
      for (std::size_t i = 0; i < out.size(); ++i)
        worst = std::max(worst, std::abs(out[i] - sine[i]));
      EXPECT_LE(worst, 1) << "target channel " << o;
    }
  }
}

}  // namespace
}  // namespace tarnwick
