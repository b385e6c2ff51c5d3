// WAV and MP3 sources to MP3 and WAV targets: each case converts a tone with
// the real pipeline and reads the target back: its format, its length and
// the level of the tone in every channel.
#include <cmath>
#include <cstring>
#include <numeric>

#include <gtest/gtest.h>

#include "engine/batch_converter.h"
#include "engine/pipelines.h"
#include "support/pair_pipelines.h"
#include "engine/status_texts.h"
#include "formats/wav_writer.h"
#include "platform/files.h"
#include "support/audio_maker.h"
#include "support/mp3_maker.h"
#include "support/mp3_probe.h"
#include "support/temp_dir.h"
#include "support/test_row.h"

namespace tarnwick {
namespace {

using namespace test;

constexpr double kToneHz = 1000.0;
constexpr double kAmplitude = 0.4;

enum class Source { kWav16Stereo44, kWav8Mono22, kMp3Stereo44, kMp3Mono22 };

struct SourceFile {
  AudioFormat format;
  long rate;
  int channels;
  std::size_t frames;  // as a decoder of the source reads them
  double level;        // of the tone, as a decoder of the source reads it
};

// The level of the tone in `samples` at `rate`, on the middle half, away
// from the codecs' edges, over a whole number of tone periods, so the
// measure sees no partial cycle.
double MiddleToneLevel(const std::vector<std::int16_t>& samples, long rate) {
  const std::size_t period = static_cast<std::size_t>(rate / std::gcd(rate, 1000L));
  const std::size_t length = samples.size() / 2 / period * period;
  const std::vector<std::int16_t> middle(samples.begin() + samples.size() / 4,
                                         samples.begin() + samples.size() / 4 + length);
  return ToneLevel(middle, rate, kToneHz);
}

std::uint32_t ReadLe(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Writes a one-second tone of kToneHz, the same in every channel.
SourceFile MakeSource(Source kind, const std::string& path) {
  switch (kind) {
    case Source::kWav16Stereo44: {
      std::vector<std::int16_t> pcm;
      for (std::size_t i = 0; i < 44100; ++i) {
        const auto v = static_cast<std::int16_t>(
            std::lround(32767 * kAmplitude * std::sin(2 * M_PI * kToneHz * i / 44100.0)));
        pcm.push_back(v);
        pcm.push_back(v);
      }
      EXPECT_TRUE(WriteTestWav16(path, 2, 44100, pcm));
      return {FMT_WAV, 44100, 2, 44100, kAmplitude};
    }
    case Source::kWav8Mono22: {
      CWavWriter writer;
      EXPECT_TRUE(writer.Open(path, false, 8, 22050));
      std::vector<std::uint8_t> block(22050);
      for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(
            std::lround(128 + 127 * kAmplitude * std::sin(2 * M_PI * kToneHz * i / 22050.0)));
      }
      EXPECT_TRUE(writer.WriteBlock8(block.data(), nullptr, 22050));
      EXPECT_TRUE(writer.Close());
      return {FMT_WAV, 22050, 1, 22050, kAmplitude};
    }
    case Source::kMp3Stereo44:
    case Source::kMp3Mono22: {
      TestMp3File file;
      const bool stereo = kind == Source::kMp3Stereo44;
      file.audio.sampleRate = stereo ? 44100 : 22050;
      file.audio.channels = stereo ? 2 : 1;
      file.audio.frames = static_cast<std::size_t>(file.audio.sampleRate);
      file.audio.bitrate = stereo ? 128 : 64;
      file.audio.toneHz = kToneHz;
      file.audio.amplitude = kAmplitude;
      EXPECT_TRUE(WriteTestMp3(path, file));
      Mp3Decoded decoded;
      EXPECT_TRUE(DecodeMp3File(path, decoded));
      // The encoder's own loss of level is the source's level.
      return {FMT_MP3, file.audio.sampleRate, file.audio.channels,
              static_cast<std::size_t>(decoded.totalSamples),
              MiddleToneLevel(ChannelOf(decoded.pcm, decoded.channels, 0), file.audio.sampleRate)};
    }
  }
  return {};
}

// A target read back: its format and each channel as 16-bit samples.
struct ReadBack {
  long rate = 0;
  int channels = 0;
  int bits = 0;        // WAV targets
  std::vector<int> kbps;  // MP3 targets: of every audio frame
  std::vector<std::vector<std::int16_t>> channel;
};

ReadBack ReadWavTarget(const std::string& path) {
  const std::string b = ReadFileBytes(path);
  ReadBack r;
  EXPECT_GE(b.size(), 44u);
  if (b.size() < 44) return r;
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(ReadLe(b, 40, 4), b.size() - 44);
  r.channels = static_cast<int>(ReadLe(b, 22, 2));
  r.rate = static_cast<long>(ReadLe(b, 24, 4));
  r.bits = static_cast<int>(ReadLe(b, 34, 2));
  const std::size_t width = r.bits / 8, align = width * r.channels;
  r.channel.resize(r.channels);
  for (std::size_t at = 44; align && at + align <= b.size(); at += align) {
    for (int c = 0; c < r.channels; ++c) {
      const std::size_t p = at + c * width;
      r.channel[c].push_back(
          width == 2 ? static_cast<std::int16_t>(ReadLe(b, p, 2))
                     : static_cast<std::int16_t>((static_cast<unsigned char>(b[p]) - 128) * 256));
    }
  }
  return r;
}

ReadBack ReadMp3Target(const std::string& path) {
  ReadBack r;
  Mp3Decoded decoded;
  EXPECT_TRUE(DecodeMp3File(path, decoded));
  r.rate = decoded.sampleRate;
  r.channels = decoded.channels;
  for (int c = 0; c < r.channels; ++c) r.channel.push_back(ChannelOf(decoded.pcm, r.channels, c));
  for (const Mp3Frame& f : WalkMp3Frames(ReadFileBytes(path)).frames) {
    if (!f.xingOrInfo) r.kbps.push_back(f.bitRateKbps);
  }
  return r;
}

struct PairCase {
  const char* name;
  Source source;
  AudioFormat target;
  bool automatic;
  long rate;       // manual: the target rate; automatic: the expected one
  int channels;    // the same
  int bits;        // WAV targets
  int kbps;        // MP3 targets: every frame's bit rate
  int amplify;     // coefficient, 100 for none
};
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

const PairCase kPairCases[] = {
    {"WavToMp3Automatic", Source::kWav16Stereo44, FMT_MP3, true, 44100, 2, 0, 128, 100},
    {"Wav8ToMp3Automatic", Source::kWav8Mono22, FMT_MP3, true, 22050, 1, 0, 32, 100},
    {"WavToMp3ManualMonoRateAmplified", Source::kWav16Stereo44, FMT_MP3, false, 22050, 1, 0, 48,
     150},
    {"Wav8ToMp3ManualRateAmplified", Source::kWav8Mono22, FMT_MP3, false, 44100, 1, 0, 64, 150},
    {"Mp3ToMp3Automatic", Source::kMp3Stereo44, FMT_MP3, true, 44100, 2, 0, 128, 100},
    {"Mp3ToMp3ManualMonoRate", Source::kMp3Stereo44, FMT_MP3, false, 32000, 1, 0, 64, 100},
    {"Mp3ToMp3ManualAmplified", Source::kMp3Mono22, FMT_MP3, false, 22050, 1, 0, 32, 200},
    {"Mp3ToWavAutomatic", Source::kMp3Stereo44, FMT_WAV, true, 44100, 2, 16, 0, 100},
    {"Mp3ToWavAutomaticMono", Source::kMp3Mono22, FMT_WAV, true, 22050, 1, 16, 0, 100},
    {"Mp3ToWavManual8BitMonoRateAmplified", Source::kMp3Stereo44, FMT_WAV, false, 22050, 1, 8, 0,
     150},
    {"WavToWavAutomatic", Source::kWav16Stereo44, FMT_WAV, true, 44100, 2, 16, 0, 100},
    {"Wav8ToWavAutomaticWidens", Source::kWav8Mono22, FMT_WAV, true, 22050, 1, 16, 0, 100},
    {"WavToWavManual8BitMono", Source::kWav16Stereo44, FMT_WAV, false, 44100, 1, 8, 0, 100},
    {"WavToWavManualRateAmplified", Source::kWav16Stereo44, FMT_WAV, false, 48000, 2, 16, 0, 50},
    {"Wav8ToWavManualStereoRateAmplified", Source::kWav8Mono22, FMT_WAV, false, 44100, 2, 16, 0,
     200},
    {"Wav8ToWavManual8Bit", Source::kWav8Mono22, FMT_WAV, false, 22050, 1, 8, 0, 100},
};

class EveryPair : public ::testing::TestWithParam<PairCase> {
 protected:
  TempDir dir;
  ConvOptions options;
};

TEST_P(EveryPair, TargetHoldsTheSourceToneInItsFormat) {
  const PairCase& c = GetParam();
  const bool mp3Source = c.source == Source::kMp3Stereo44 || c.source == Source::kMp3Mono22;
  const std::string src = dir.File(mp3Source ? "in.mp3" : "in.wav");
  const SourceFile s = MakeSource(c.source, src);
  ASSERT_FALSE(HasFailure());

  if (c.target == FMT_MP3) {
    options.AutoDestMP3EncodingParam = c.automatic;
    options.MP3SampleRate = static_cast<std::int32_t>(c.rate);
    options.MP3BitRate = c.kbps;
    options.MP3ChannelMode = c.channels == 1 ? 3 : 1;
    options.AmplifyMP3 = 1;
    options.AmplifyMP3Coeff = c.amplify;
    // Settings of the other target that must not matter.
    options.AutoDestWAVEncodingParam = 0;
    options.WAVSampleRate = 8000;
  } else {
    options.AutoDestWAVEncodingParam = c.automatic;
    options.WAVSampleRate = static_cast<std::int32_t>(c.rate);
    options.WAVChannelNum = c.channels;
    options.WAVBitsPerSample = c.bits;
    options.AmplifyWAV = 1;
    options.AmplifyWAVCoeff = c.amplify;
    options.AutoDestMP3EncodingParam = 0;
    options.MP3SampleRate = 8000;
  }
  if (c.automatic) {
    // Automatic mode ignores the manual format whatever it says.
    options.WAVSampleRate = options.MP3SampleRate = 8000;
    options.WAVChannelNum = 1;
    options.WAVBitsPerSample = 8;
  }

  const Pipeline pipeline = c.target == FMT_MP3 ? (mp3Source ? ConvertMp3ToMp3 : ConvertWavToMp3)
                                                : (mp3Source ? ConvertMp3ToWav : ConvertWavToWav);
  const std::string dst = dir.File(c.target == FMT_MP3 ? "out.mp3" : "out.wav");
  TestRow row("in");
  ASSERT_TRUE(pipeline(src, dst, options, row)) << row.control.Reason();
  EXPECT_EQ(row.window.m_upperText, "Converting in...100%");

  const ReadBack r = c.target == FMT_MP3 ? ReadMp3Target(dst) : ReadWavTarget(dst);
  EXPECT_EQ(r.rate, c.rate);
  ASSERT_EQ(r.channels, c.channels);
  if (c.target == FMT_WAV) {
    EXPECT_EQ(r.bits, c.bits);
  }
  for (const int kbps : r.kbps) ASSERT_EQ(kbps, c.kbps);

  // Length: the source's, at the target rate, within one block; an MP3
  // target adds the encoder's delay and padding ahead and behind.
  const double expected = static_cast<double>(s.frames) * c.rate / s.rate;
  const double frames = static_cast<double>(r.channel[0].size());
  if (c.target == FMT_WAV) {
    EXPECT_NEAR(frames, expected, 1152);
  } else {
    EXPECT_GE(frames, expected - 1152);
    EXPECT_LE(frames, expected + 3 * 1152);
  }

  // The tone at its pitch and amplified level in every channel; an MP3
  // target is one more lossy generation.
  const double level = s.level * c.amplify / 100.0;
  const double tolerance = (c.target == FMT_MP3 ? 0.08 : 0.04) * level + 0.01;
  for (int ch = 0; ch < r.channels; ++ch) {
    SCOPED_TRACE(ch);
    const std::vector<std::int16_t>& all = r.channel[ch];
    const std::vector<std::int16_t> middle(all.begin() + all.size() / 4,
                                           all.begin() + 3 * all.size() / 4);
    EXPECT_NEAR(MiddleToneLevel(all, r.rate), level, tolerance);
    EXPECT_NEAR(RmsLevel(middle), level / std::sqrt(2.0), tolerance);
    EXPECT_NEAR(EstimateFrequency(middle, r.rate), kToneHz, 5.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, EveryPair, ::testing::ValuesIn(kPairCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A 16-bit WAV to WAV run in automatic mode copies the samples unchanged.
TEST(EveryPairTest, WavToWavAutomaticKeepsTheSamples) {
  TempDir dir;
  const std::vector<std::int16_t> pcm = MakePcm(2, 32000, 5000, Signal::kNoise);
  ASSERT_TRUE(WriteTestWav16(dir.File("in.wav"), 2, 32000, pcm));
  TestRow row;
  ASSERT_TRUE(ConvertWavToWav(dir.File("in.wav"), dir.File("out.wav"), ConvOptions(), row));
  const std::string in = ReadFileBytes(dir.File("in.wav"));
  EXPECT_EQ(ReadFileBytes(dir.File("out.wav")), in);
}

// The ID3v1 tag of an MP3 target by ID3TagOpt: "Keep" copies an MP3
// source's record and gives a WAV source none; "Add" writes the stored tag.
TEST(EveryPairTest, Mp3TargetTagBySource) {
  TempDir dir;
  TestMp3File mp3;
  mp3.audio.frames = 11025;
  mp3.id3v1 = MakeId3v1("Source Title", "Source Artist", 17, 4);
  ASSERT_TRUE(WriteTestMp3(dir.File("in.mp3"), mp3));
  ASSERT_TRUE(
      WriteTestWav16(dir.File("in.wav"), 1, 22050, MakePcm(1, 22050, 11025, Signal::kTone)));
  const std::string source = ReadFileBytes(dir.File("in.mp3"));
  const std::string sourceTag = source.substr(source.size() - 128);
  ASSERT_EQ(sourceTag.substr(0, 3), "TAG");

  struct Case {
    const char* source;
    std::int32_t opt;
    const char* title;  // expected, null: no tag
  };
  const Case cases[] = {
      {"in.mp3", TAG_KEEP, "Source Title"}, {"in.wav", TAG_KEEP, nullptr},
      {"in.mp3", TAG_ADD, "Stored"},        {"in.wav", TAG_ADD, "Stored"},
      {"in.mp3", TAG_NONE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.opt));
    ConvOptions options;
    options.ID3TagOpt = c.opt;
    options.ID3Tag.nameAsFileName = 0;
    std::strcpy(options.ID3Tag.title, "Stored");
    const bool mp3Source = std::string(c.source) == "in.mp3";
    TestRow row;
    const std::string dst = dir.File("out.mp3");
    ASSERT_TRUE((mp3Source ? ConvertMp3ToMp3 : ConvertWavToMp3)(dir.File(c.source), dst, options,
                                                                row));
    const std::string bytes = ReadFileBytes(dst);
    const std::string tail = bytes.substr(bytes.size() - 128);
    if (!c.title) {
      EXPECT_NE(tail.substr(0, 3), "TAG");
      continue;
    }
    ASSERT_EQ(tail.substr(0, 3), "TAG");
    EXPECT_EQ(std::string(tail.c_str() + 3), c.title);
    if (mp3Source && c.opt == TAG_KEEP) {
      EXPECT_EQ(tail, sourceTag);
    }
  }
}

// The four pairs are offered by ConvertAllPairs; without it they are skipped,
// and Ogg on either side is offered either way.
TEST(EveryPairTest, ConvertAllPairsOffersTheFourPairs) {
  struct Case {
    AudioFormat source, target;
    bool byOption;
  };
  const Case cases[] = {
      {FMT_WAV, FMT_MP3, true},  {FMT_MP3, FMT_MP3, true},  {FMT_MP3, FMT_WAV, true},
      {FMT_WAV, FMT_WAV, true},  {FMT_OGG, FMT_MP3, false}, {FMT_OGG, FMT_WAV, false},
      {FMT_WAV, FMT_OGG, false}, {FMT_MP3, FMT_OGG, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + " to " + std::to_string(c.target));
    for (const bool allPairs : {true, false}) {
      // The pipeline chosen runs the pair it was chosen for.
      AudioFormat ranFrom{}, ranTo{};
      const Converter convert = [&](AudioFormat from, AudioFormat to, const std::string&,
                                    const std::string&, const ConvOptions&, RowControl&) {
        ranFrom = from;
        ranTo = to;
        return true;
      };
      bool skipped = true;
      const Pipeline p = ChoosePipeline(convert, c.target, c.source, skipped, allPairs);
      if (c.byOption && !allPairs) {
        EXPECT_FALSE(p);
        EXPECT_TRUE(skipped);
      } else {
        ASSERT_TRUE(p);
        EXPECT_FALSE(skipped);
        TestRow row;
        EXPECT_TRUE(p("s", "t", ConvOptions(), row));
        EXPECT_EQ(ranFrom, c.source);
        EXPECT_EQ(ranTo, c.target);
      }
    }
  }
}

// An MP3 source whose Info frame carries LAME's extension converts to
// exactly the samples its encoder was given, in place, also when the frame
// states no frame count; one without an Info frame keeps every decoded
// sample, the encoder's delay and padding too.
TEST(EveryPairTest, GaplessMp3SourceConvertsToItsExactLength) {
  struct Case {
    const char* name;
    AudioFormat target;
    bool vbr;
    bool infoFrame;
    bool countCleared;  // the Info frame states no frame count
  };
  const Case cases[] = {
      {"CBR to WAV", FMT_WAV, false, true, false},
      {"VBR to WAV", FMT_WAV, true, true, false},
      {"CBR to Ogg", FMT_OGG, false, true, false},
      {"CBR without a frame count to WAV", FMT_WAV, false, true, true},
      {"VBR without a frame count to Ogg", FMT_OGG, true, true, true},
      {"no Info frame to WAV", FMT_WAV, false, false, false},
  };
  TempDir dir;
  std::size_t length = 3 * 44100 + 123;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMp3File file;
    file.audio.vbr = c.vbr;
    file.audio.infoHeader = c.infoFrame;
    // Each source a few frames longer than the one before: a count left over
    // from it is never this one's.
    length += 4000;
    file.audio.samples = MakePcm(1, 44100, length, Signal::kNoise, 0.3);
    std::string bytes = MakeTestMp3(file);
    if (c.countCleared) bytes = WithoutFrameCount(bytes, 0);
    ASSERT_FALSE(bytes.empty());
    const std::string src = dir.File("in.mp3");
    ASSERT_TRUE(WriteFileBytes(src, bytes));
    Mp3Decoded whole;
    ASSERT_TRUE(DecodeMp3File(src, whole));

    const std::string dst = dir.File(c.target == FMT_WAV ? "out.wav" : "out.ogg");
    TestRow row("in");
    const Pipeline pipeline = c.target == FMT_WAV ? ConvertMp3ToWav : ConvertMp3ToOgg;
    ASSERT_TRUE(pipeline(src, dst, ConvOptions(), row)) << row.control.Reason();
    std::vector<std::int16_t> left;
    if (c.target == FMT_WAV) {
      left = ReadWavTarget(dst).channel[0];
    } else {
      DecodedOgg ogg;
      ASSERT_TRUE(DecodeOggFile(dst, ogg));
      left = ogg.Channel(0);
    }
    if (c.infoFrame) {
      EXPECT_EQ(left.size(), file.audio.samples.size());
      EXPECT_EQ(BestLag(file.audio.samples, left, 1500), 0);
    } else {
      EXPECT_EQ(left.size(), whole.totalSamples);
      EXPECT_EQ(BestLag(file.audio.samples, left, 1500), 576 + 529);
    }
  }
}

}  // namespace
}  // namespace tarnwick
