// FLAC through the one pipeline: lossless round trips at 16 and 24 bits for
// 1, 2 and 6 channels (checked with libFLAC and with the `flac` tool),
// every source to FLAC and FLAC to every target, the target's options,
// damaged sources failing their rows, tags and pictures both ways, and the
// file list's facts.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/batch_converter.h"
#include "engine/file_list.h"
#include "engine/flac_target.h"
#include "engine/format_registry.h"
#include "engine/plain_window.h"
#include "engine/source_list.h"
#include "engine/status_texts.h"
#include "engine/probe_flac.h"
#include "formats/flac_reader.h"
#include "formats/ogg_reader.h"
#include "formats/sample_convert.h"
#include "platform/files.h"
#include "support/audio_length.h"
#include "support/audio_maker.h"
#include "support/flac_maker.h"
#include "support/mp3_maker.h"
#include "support/mp3_probe.h"
#include "support/pair_pipelines.h"
#include "support/riff_maker.h"
#include "support/riff_walker.h"
#include "support/run_program.h"
#include "support/tag_maker.h"
#include "support/temp_dir.h"
#include "support/test_row.h"
#include "tags/vorbis_comment_map.h"

namespace tarnwick {
namespace {

using namespace test;

inline constexpr auto ConvertFlacToFlac = &ConvertPairOf<FMT_FLAC, FMT_FLAC>;
inline constexpr auto ConvertFlacToWav = &ConvertPairOf<FMT_FLAC, FMT_WAV>;
inline constexpr auto ConvertFlacToOgg = &ConvertPairOf<FMT_FLAC, FMT_OGG>;
inline constexpr auto ConvertFlacToMp3 = &ConvertPairOf<FMT_FLAC, FMT_MP3>;
inline constexpr auto ConvertWavToFlac = &ConvertPairOf<FMT_WAV, FMT_FLAC>;
inline constexpr auto ConvertOggToFlac = &ConvertPairOf<FMT_OGG, FMT_FLAC>;
inline constexpr auto ConvertMp3ToFlac = &ConvertPairOf<FMT_MP3, FMT_FLAC>;

// A PCM WAV file of interleaved integers at `bits`: 8 (stored unsigned),
// 16 or 24; or IEEE floats when `floats` is given instead.
std::string PcmWav(int channels, long rate, int bits, const std::vector<std::int32_t>& samples,
                   const std::vector<float>& floats = {}) {
  std::string data;
  if (!floats.empty()) {
    bits = 32;
    for (const float f : floats) {
      std::uint32_t u;
      std::memcpy(&u, &f, 4);
      data += Le32(u);
    }
  } else {
    for (const std::int32_t v : samples) {
      if (bits == 8) data += static_cast<char>(v + 128);
      else if (bits == 16) data += Le16(static_cast<unsigned>(v) & 0xFFFF);
      else data += Le32(static_cast<std::uint32_t>(v)).substr(0, 3);
    }
  }
  const unsigned align = static_cast<unsigned>(channels * bits / 8);
  const std::string fmt = Le16(floats.empty() ? 1 : 3) + Le16(static_cast<unsigned>(channels)) +
                          Le32(static_cast<std::uint32_t>(rate)) +
                          Le32(static_cast<std::uint32_t>(rate) * align) + Le16(align) +
                          Le16(static_cast<unsigned>(bits));
  return Riff(Chunk("fmt ", fmt) + Chunk("data", data));
}

// The `flac` command-line tool of the system, found on PATH.
std::string FlacTool() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string candidate = dirs.substr(at, end - at) + "/flac";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return {};
}

// What `flac -d` decodes from a file, as integers of `bits`.
std::vector<std::int32_t> FlacToolSamples(const std::string& flac, int bits, const TempDir& dir) {
  const std::string raw = dir.File("tool.raw");
  const ProgramResult r =
      RunProgram(FlacTool(), {"-d", "-s", "-f", "--force-raw-format", "--endian=little",
                              "--sign=signed", "-o", raw, flac});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string b = ReadFileBytes(raw);
  const int width = (bits + 7) / 8;
  std::vector<std::int32_t> out;
  for (std::size_t p = 0; p + width <= b.size(); p += width) {
    std::uint32_t u = 0;
    for (int i = width - 1; i >= 0; --i) u = u << 8 | static_cast<unsigned char>(b[p + i]);
    out.push_back(static_cast<std::int32_t>(u << (32 - 8 * width)) >> (32 - 8 * width));
  }
  return out;
}

// A FLAC target checked by libFLAC and by the `flac` tool: `flac -t`
// accepts it and `flac -d` gives the samples libFLAC decodes.
DecodedFlac CheckedFlac(const std::string& path, const TempDir& dir) {
  DecodedFlac d;
  EXPECT_TRUE(DecodeFlacFile(path, d)) << path;
  EXPECT_TRUE(d.clean) << path;
  EXPECT_TRUE(d.md5Set) << path;
  EXPECT_FALSE(FlacTool().empty()) << "the flac tool is missing: scripts/install-deps.sh";
  if (FlacTool().empty()) return d;
  const ProgramResult tested = RunProgram(FlacTool(), {"-t", "-s", path});
  EXPECT_EQ(tested.exitCode, 0) << tested.err;
  EXPECT_EQ(FlacToolSamples(path, d.bits, dir), d.samples);
  return d;
}

// One channel of interleaved integers at `bits`, as 16-bit samples for the
// tone measurements.
std::vector<std::int16_t> Channel16(const std::vector<std::int32_t>& samples, int channels,
                                    int channel, int bits) {
  std::vector<std::int16_t> out;
  for (std::size_t i = static_cast<std::size_t>(channel); i < samples.size();
       i += static_cast<std::size_t>(channels))
    out.push_back(static_cast<std::int16_t>(bits >= 16 ? samples[i] >> (bits - 16)
                                                       : samples[i] << (16 - bits)));
  return out;
}

struct RoundTrip {
  int bits;
  int channels;
};
void PrintTo(const RoundTrip& c, std::ostream* os) {
  *os << c.bits << " bits, " << c.channels << " channels";
}

class FlacRoundTrip : public ::testing::TestWithParam<RoundTrip> {
 protected:
  TempDir dir;
  ConvOptions options;
};

// WAV to FLAC to WAV and FLAC to FLAC keep every sample bit for bit; the WAV
// target of the source's depth (a manual one for 24 bits) is the source
// byte for byte, but for the extensible record of 24 bits. Six channels
// travel from WAV to FLAC and on from FLAC to FLAC.
TEST_P(FlacRoundTrip, KeepsEverySampleBitForBit) {
  const RoundTrip& c = GetParam();
  const long rate = c.bits == 24 ? 96000 : 44100;
  const std::vector<std::int32_t> samples = MakeFlacSamples(c.channels, rate, 30012, c.bits);
  const std::string wav = PcmWav(c.channels, rate, c.bits, samples);
  ASSERT_TRUE(WriteFileBytes(dir.File("in.wav"), wav));

  TestRow toFlac("in");
  ASSERT_TRUE(ConvertWavToFlac(dir.File("in.wav"), dir.File("a.flac"), options, toFlac))
      << toFlac.control.Reason();
  const DecodedFlac a = CheckedFlac(dir.File("a.flac"), dir);
  EXPECT_EQ(a.bits, c.bits);
  EXPECT_EQ(a.channels, c.channels);
  EXPECT_EQ(a.rate, rate);
  EXPECT_EQ(a.samples, samples);

  TestRow again("a");
  ASSERT_TRUE(ConvertFlacToFlac(dir.File("a.flac"), dir.File("b.flac"), options, again))
      << again.control.Reason();
  const DecodedFlac b = CheckedFlac(dir.File("b.flac"), dir);
  EXPECT_EQ(b.bits, c.bits);
  EXPECT_EQ(b.samples, samples);

  if (c.channels > 2) return;
  if (c.bits != 16) {
    options.AutoDestWAVEncodingParam = 0;
    options.WAVBitsPerSample = c.bits;
    options.WAVSampleRate = static_cast<std::int32_t>(rate);
    options.WAVChannelNum = c.channels;
  }
  TestRow toWav("b");
  ASSERT_TRUE(ConvertFlacToWav(dir.File("b.flac"), dir.File("out.wav"), options, toWav))
      << toWav.control.Reason();
  const std::string out = ReadFileBytes(dir.File("out.wav"));
  if (c.bits == 16) {
    EXPECT_TRUE(out == wav);
    return;
  }
  const auto audio = [](const std::string& file) {
    const RiffWalk walk = WalkRiff(file);
    const RiffChunk* data = walk.Find("data");
    return data ? file.substr(data->body, data->size) : std::string();
  };
  EXPECT_EQ(WalkRiff(out).error, "");
  EXPECT_TRUE(audio(out) == audio(wav) && !audio(wav).empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, FlacRoundTrip,
                         ::testing::Values(RoundTrip{16, 1}, RoundTrip{16, 2}, RoundTrip{16, 6},
                                           RoundTrip{24, 1}, RoundTrip{24, 2},
                                           RoundTrip{24, 6}));

// A FLAC source converts to every target the registry has, whole.
TEST(FlacPairsTest, AFlacSourceConvertsToEveryTarget) {
  TempDir dir;
  TestFlacSpec spec;
  spec.bits = 24;
  spec.rate = 48000;
  spec.frames = 48000;
  ASSERT_TRUE(WriteTestFlac(dir.File("tone.flac"), spec));
  SourceList list;
  ASSERT_EQ(list.ProbeFile(dir.File("tone.flac")), 0);
  std::vector<int> rows = {0};
  for (const FormatRow* target : TargetFormats()) {
    SCOPED_TRACE(target->name);
    ConvOptions options;
    options.BrowseOutputFolder = 0;
    options.TargetExistsOpt = TARGET_OVERWRITE;
    options.DestOutputFolderOpt = DEST_SPECIFIED_FOLDER;
    options.DestSpecifiedFolder = dir.File("out");
    PlainWindowHost host;
    ConvertBatch(list.Entries(), rows, target->format, options, host);
    EXPECT_EQ(host.m_status.at(0), std::string("tone") + target->extension);
    EXPECT_NEAR(CompleteFileSeconds(dir.File("out/tone") + target->extension, target->format), 1.0,
                0.06);
  }
}

// Every source format to FLAC, automatic settings: the source's rate, its
// depth (16 from the lossy decoders, 24 from floats), every channel of a
// surround source in WAVE order, and the exact length of a gapless source.
TEST(FlacPairsTest, EverySourceConvertsToFlacAtItsOwnDepth) {
  TempDir dir;
  ConvOptions options;

  // 8-bit WAV: an 8-bit FLAC of the same samples.
  const std::vector<std::int32_t> eight = MakeFlacSamples(1, 22050, 5000, 8);
  ASSERT_TRUE(WriteFileBytes(dir.File("u8.wav"), PcmWav(1, 22050, 8, eight)));
  TestRow row8;
  ASSERT_TRUE(ConvertWavToFlac(dir.File("u8.wav"), dir.File("u8.flac"), options, row8));
  const DecodedFlac d8 = CheckedFlac(dir.File("u8.flac"), dir);
  EXPECT_EQ(d8.bits, 8);
  EXPECT_EQ(d8.samples, eight);

  // Float WAV: 24 bits, each sample as a 24-bit WAV target stores it.
  std::vector<float> floats;
  for (const std::int32_t v : MakeFlacSamples(2, 48000, 4000, 24))
    floats.push_back(static_cast<float>(v) / 8388608.0f * 1.1f);
  ASSERT_TRUE(WriteFileBytes(dir.File("f.wav"), PcmWav(2, 48000, 32, {}, floats)));
  TestRow rowF;
  ASSERT_TRUE(ConvertWavToFlac(dir.File("f.wav"), dir.File("f.flac"), options, rowF));
  const DecodedFlac dF = CheckedFlac(dir.File("f.flac"), dir);
  EXPECT_EQ(dF.bits, 24);
  ASSERT_EQ(dF.samples.size(), floats.size());
  for (std::size_t i = 0; i < floats.size(); ++i) ASSERT_EQ(dF.samples[i], F32ToS24(floats[i])) << i;

  // Ogg Vorbis: 16 bits, the source's rate and length, and its six channels
  // put from Vorbis order (FL FC FR BL BR LFE) into WAVE order, each keeping
  // its tone, with their mask.
  TestOggSpec ogg;
  ogg.channels = 6;
  ogg.rate = 32000;
  ogg.frames = 32000;
  ogg.quality = 0.6f;
  ASSERT_TRUE(WriteTestOgg(dir.File("six.ogg"), ogg));
  TestRow rowO;
  ASSERT_TRUE(ConvertOggToFlac(dir.File("six.ogg"), dir.File("six.flac"), options, rowO))
      << rowO.control.Reason();
  const DecodedFlac dO = CheckedFlac(dir.File("six.flac"), dir);
  EXPECT_EQ(dO.bits, 16);
  EXPECT_EQ(dO.channels, 6);
  EXPECT_EQ(dO.rate, 32000);
  EXPECT_NEAR(static_cast<double>(dO.Frames()), 32000.0, 64.0);
  // Vorbis's back surrounds are stated: flac 1.4 and FFmpeg read six
  // channels without a mask as side ones.
  EXPECT_EQ(std::count(dO.comments.begin(), dO.comments.end(),
                       "WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x003F"),
            1);
  const int fromVorbis[6] = {0, 2, 1, 5, 3, 4};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const std::vector<std::int16_t> ch = Channel16(dO.samples, 6, k, 16);
    EXPECT_GT(ToneLevel(ch, 32000, ToneFrequency(fromVorbis[k])), 0.3);
  }

  // MP3 with LAME's Info frame: exactly the samples its encoder was given.
  TestMp3File mp3;
  mp3.audio.infoHeader = true;
  mp3.audio.frames = 3 * 44100 + 321;
  mp3.audio.samples = MakePcm(1, 44100, mp3.audio.frames, Signal::kNoise, 0.3);
  ASSERT_TRUE(WriteTestMp3(dir.File("in.mp3"), mp3));
  TestRow rowM;
  ASSERT_TRUE(ConvertMp3ToFlac(dir.File("in.mp3"), dir.File("mp3.flac"), options, rowM))
      << rowM.control.Reason();
  const DecodedFlac dM = CheckedFlac(dir.File("mp3.flac"), dir);
  EXPECT_EQ(dM.bits, 16);
  EXPECT_EQ(dM.Frames(), mp3.audio.frames);
  EXPECT_EQ(dM.statedSamples, mp3.audio.frames);
}

// A WAV source whose channel mask is not FLAC's default order states it.
TEST(FlacPairsTest, ASurroundLayoutOtherThanFlacsOwnIsStatedByItsMask) {
  TempDir dir;
  const std::vector<std::int32_t> samples = MakeFlacSamples(6, 48000, 4000, 16);
  std::string data;
  for (const std::int32_t v : samples) data += Le16(static_cast<unsigned>(v) & 0xFFFF);
  // WAVE_FORMAT_EXTENSIBLE, 16 bits, FL FR FC LFE SL SR, PCM.
  const std::string fmt = Le16(0xFFFE) + Le16(6) + Le32(48000) + Le32(48000 * 12) + Le16(12) +
                          Le16(16) + Le16(22) + Le16(16) + Le32(0x60F) +
                          std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16);
  ASSERT_TRUE(WriteFileBytes(dir.File("in.wav"), Riff(Chunk("fmt ", fmt) + Chunk("data", data))));
  TestRow row;
  ASSERT_TRUE(ConvertWavToFlac(dir.File("in.wav"), dir.File("out.flac"), ConvOptions(), row))
      << row.control.Reason();
  const DecodedFlac d = CheckedFlac(dir.File("out.flac"), dir);
  EXPECT_EQ(d.samples, samples);
  EXPECT_EQ(d.comments, std::vector<std::string>{"WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x060F"});
  // And back: the reader takes the positions from the mask.
  CFlacReader reader;
  ASSERT_TRUE(reader.OpenSource(dir.File("out.flac")));
  EXPECT_EQ(reader.Facts().layout.positions, WaveLayout(6, 0x60F).positions);
}

// The target's own options: rate and channels from the options, 16 or 24
// bits whatever the source's depth, amplification, the compression level
// and the encoder's check.
TEST(FlacPairsTest, TheTargetsOptionsDecideItsFormat) {
  TempDir dir;
  const std::vector<std::int32_t> s24 = MakeFlacSamples(2, 48000, 48000, 24);
  TestFlacSpec spec;
  spec.bits = 24;
  spec.rate = 48000;
  spec.samples = s24;
  ASSERT_TRUE(WriteTestFlac(dir.File("in24.flac"), spec));
  const std::vector<std::int32_t> s16 = MakeFlacSamples(2, 44100, 30000, 16);
  ASSERT_TRUE(WriteFileBytes(dir.File("in16.wav"), PcmWav(2, 44100, 16, s16)));

  {  // Manual rate and channels, amplified by half.
    ConvOptions o;
    o.AutoDestFLACEncodingParam = 0;
    o.FLACSampleRate = 22050;
    o.FLACChannels = 1;
    o.AmplifyFLAC = 1;
    o.AmplifyFLACCoeff = 50;
    TestRow row;
    ASSERT_TRUE(ConvertFlacToFlac(dir.File("in24.flac"), dir.File("m.flac"), o, row))
        << row.control.Reason();
    const DecodedFlac d = CheckedFlac(dir.File("m.flac"), dir);
    EXPECT_EQ(d.rate, 22050);
    EXPECT_EQ(d.channels, 1);
    EXPECT_EQ(d.bits, 24);
    EXPECT_NEAR(static_cast<double>(d.Frames()), 22050.0, 64.0);
    const std::vector<std::int16_t> ch = Channel16(d.samples, 1, 0, 24);
    const std::vector<std::int16_t> middle(ch.begin() + 5000, ch.end() - 5000);
    // Both source tones at half scale, mixed to one channel, then halved.
    EXPECT_NEAR(ToneLevel(middle, 22050, ToneFrequency(0)), 0.125, 0.02);
  }
  {  // 24 bits to 24 bits, amplified: every sample scaled, none passed as it was.
    ConvOptions o;
    o.AmplifyFLAC = 1;
    o.AmplifyFLACCoeff = 50;
    TestRow row;
    ASSERT_TRUE(ConvertFlacToFlac(dir.File("in24.flac"), dir.File("a.flac"), o, row));
    const DecodedFlac d = CheckedFlac(dir.File("a.flac"), dir);
    ASSERT_EQ(d.samples.size(), s24.size());
    for (std::size_t i = 0; i < s24.size(); ++i)
      ASSERT_EQ(d.samples[i], F32ToS24(static_cast<float>(s24[i]) / 8388608.0f * 0.5f)) << i;
  }
  {  // 16 bits from a 24-bit source: rounded as every 16-bit path rounds.
    ConvOptions o;
    o.FLACBitsPerSample = 16;
    TestRow row;
    ASSERT_TRUE(ConvertFlacToFlac(dir.File("in24.flac"), dir.File("n.flac"), o, row));
    const DecodedFlac d = CheckedFlac(dir.File("n.flac"), dir);
    EXPECT_EQ(d.bits, 16);
    ASSERT_EQ(d.samples.size(), s24.size());
    for (std::size_t i = 0; i < s24.size(); ++i) {
      const std::int32_t full = static_cast<std::int32_t>(static_cast<std::uint32_t>(s24[i]) << 8);
      std::int16_t expected;
      NarrowToS16(SampleType::kS32, &full, &expected, 1);
      ASSERT_EQ(d.samples[i], expected) << i;
    }
  }
  {  // 24 bits from a 16-bit source: the same values, 8 bits up.
    ConvOptions o;
    o.FLACBitsPerSample = 24;
    TestRow row;
    ASSERT_TRUE(ConvertWavToFlac(dir.File("in16.wav"), dir.File("w.flac"), o, row));
    const DecodedFlac d = CheckedFlac(dir.File("w.flac"), dir);
    EXPECT_EQ(d.bits, 24);
    ASSERT_EQ(d.samples.size(), s16.size());
    for (std::size_t i = 0; i < s16.size(); ++i) ASSERT_EQ(d.samples[i], s16[i] * 256) << i;
  }
  {  // Level 0 makes a larger file than level 8; the check changes nothing.
    std::map<int, std::size_t> sizes;
    for (const int level : {0, 8}) {
      ConvOptions o;
      o.FLACCompressionLevel = level;
      o.FLACVerify = 1;
      TestRow row;
      const std::string out = dir.File("l" + std::to_string(level) + ".flac");
      ASSERT_TRUE(ConvertWavToFlac(dir.File("in16.wav"), out, o, row)) << row.control.Reason();
      EXPECT_EQ(CheckedFlac(out, dir).samples, s16);
      sizes[level] = ReadFileBytes(out).size();
    }
    EXPECT_GT(sizes[0], sizes[8]);
  }
}

// A damaged source fails its row with the reason and leaves no target,
// whatever the target format.
struct Damage {
  const char* name;
  std::string (*apply)(const std::string&);
  const char* reason;
};
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class FlacDamagedSource : public ::testing::TestWithParam<Damage> {};

TEST_P(FlacDamagedSource, FailsTheRowAndLeavesNoTarget) {
  const Damage& c = GetParam();
  TempDir dir;
  TestFlacSpec spec;
  spec.frames = 3 * 44100;
  ASSERT_TRUE(WriteFileBytes(dir.File("song.flac"), c.apply(MakeTestFlac(spec))));
  SourceList list;
  ASSERT_EQ(list.ProbeFile(dir.File("song.flac")), 0);
  std::vector<int> rows = {0};
  for (const FormatRow* target : TargetFormats()) {
    SCOPED_TRACE(target->name);
    ConvOptions options;
    options.BrowseOutputFolder = 0;
    options.DestOutputFolderOpt = DEST_SPECIFIED_FOLDER;
    options.DestSpecifiedFolder = dir.File("out");
    PlainWindowHost host;
    ConvertBatch(list.Entries(), rows, target->format, options, host);
    EXPECT_EQ(host.m_status.at(0), kConversionFailureText);
    ASSERT_EQ(host.m_reasons.size(), 1u);
    EXPECT_NE(host.m_reasons.at(0).find(c.reason), std::string::npos) << host.m_reasons.at(0);
    EXPECT_FALSE(FileExists(dir.File("out/song") + target->extension));
    EXPECT_TRUE(PartFiles(dir.path()).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FlacDamagedSource,
    ::testing::Values(
        Damage{"FlippedByte",
               [](const std::string& b) {
                 std::string out = b;
                 out[FlacAudioOffset(b) + (b.size() - FlacAudioOffset(b)) * 3 / 4] ^= 0x04;
                 return out;
               },
               "FLAC"},
        Damage{"Cut",
               [](const std::string& b) { return b.substr(0, b.size() * 3 / 4); }, "FLAC"},
        Damage{"WrongMd5",
               [](const std::string& b) {
                 std::string out = b;
                 out[33] ^= 0x40;
                 return out;
               },
               "MD5 signature"}),
    [](const auto& info) { return std::string(info.param.name); });

// Tags travel FLAC to Ogg to FLAC and MP3 to FLAC to MP3: every field with
// all its values, Unicode, and the front cover byte for byte.
TEST(FlacPairsTest, TagsAndTheCoverSurviveTheRoundTrips) {
  TempDir dir;
  const TagPicture back = MakePicture(4000, 4, 'b');
  const TagPicture front = MakePicture(300000, kFrontCover, 'f');
  TestFlacSpec spec;
  spec.frames = 44100;
  spec.comments = {"TITLE=Tïtle 坂本龍一", "ARTIST=First", "ARTIST=Second", "ALBUM=Älbum",
                   "DATE=2024", "GENRE=Rock", "COMMENT=Nöte", "TRACKNUMBER=3",
                   "TRACKTOTAL=12", "ALBUMARTIST=Пётр", "COMPOSER=Party 🎉",
                   "REPLAYGAIN_TRACK_GAIN=-6.5 dB"};
  spec.pictures = {back, front};
  ASSERT_TRUE(WriteTestFlac(dir.File("src.flac"), spec));
  ConvOptions options;  // every tag choice is Keep by default

  TestRow toOgg;
  ASSERT_TRUE(ConvertFlacToOgg(dir.File("src.flac"), dir.File("mid.ogg"), options, toOgg));
  TestRow toFlac;
  ASSERT_TRUE(ConvertOggToFlac(dir.File("mid.ogg"), dir.File("back.flac"), options, toFlac));
  const DecodedFlac d = CheckedFlac(dir.File("back.flac"), dir);
  const TagSet before = TagSetFromComments(spec.comments);
  const TagSet after = TagSetFromComments(d.comments);
  ASSERT_EQ(after.Fields().size(), before.Fields().size());
  for (const TagSet::Field& f : before.Fields()) {
    SCOPED_TRACE(f.key);
    ASSERT_TRUE(after.Find(f.key));
    EXPECT_EQ(after.Find(f.key)->values, f.values);
  }
  // The seven texts first, as in an Ogg target.
  ASSERT_GE(d.comments.size(), 7u);
  for (int k = 0; k < 7; ++k)
    EXPECT_EQ(d.comments[k].substr(0, d.comments[k].find('=')), kCommentKeys[k]);
  ASSERT_EQ(d.pictures.size(), 1u);
  EXPECT_EQ(d.pictures[0].data, front.data);
  EXPECT_EQ(d.pictures[0].type, kFrontCover);
  EXPECT_EQ(d.pictures[0].mime, front.mime);
  EXPECT_EQ(d.pictures[0].description, front.description);

  // MP3 (ID3v2.4 with a cover) to FLAC to MP3.
  const std::map<std::string, std::string> frames = {
      {"TIT2", "Tïtle 🎉"}, {"TPE1", "Artíst"},   {"TALB", "Album"}, {"TDRC", "2024"},
      {"TCON", "Rock"},     {"COMM", "Nöte"},     {"TRCK", "3/12"},  {"TPE2", "Пётр"},
      {"TCOM", "坂本龍一"}};
  TestMp3Spec audio;
  audio.frames = 22050;
  ASSERT_TRUE(WriteFileBytes(dir.File("src.mp3"),
                             RenderId3v2(4, frames, {back, front}) + EncodeTestMp3(audio)));
  TestRow toFlac2;
  ASSERT_TRUE(ConvertMp3ToFlac(dir.File("src.mp3"), dir.File("mid.flac"), options, toFlac2));
  TestRow toMp3;
  ASSERT_TRUE(ConvertFlacToMp3(dir.File("mid.flac"), dir.File("back.mp3"), options, toMp3));
  const auto id3 = ReadMp3Id3v2(dir.File("back.mp3"));
  ASSERT_TRUE(id3);
  EXPECT_EQ(id3->texts, frames);
  ASSERT_EQ(id3->pictures.size(), 1u);
  EXPECT_EQ(id3->pictures[0].data, front.data);
  EXPECT_EQ(id3->pictures[0].type, kFrontCover);
}

// The tag choice of a FLAC target: the stored tag, or none at all.
TEST(FlacPairsTest, AddWritesTheStoredTagNoneWritesNone) {
  TempDir dir;
  TestFlacSpec spec;
  spec.frames = 4410;
  spec.comments = {"TITLE=Source", "WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x0003"};
  spec.pictures = {MakePicture(1000, kFrontCover, 'c')};
  ASSERT_TRUE(WriteTestFlac(dir.File("src.flac"), spec));
  ConvOptions options;
  options.FLACID3Tag.nameAsFileName = 0;
  std::strcpy(options.FLACID3Tag.title, "Stored");
  std::strcpy(options.FLACID3Tag.artist, "Stored Artist");
  options.FLACID3Tag.genre = 144;
  options.FLACID3Tag.hasTrack = 1;
  options.FLACID3Tag.track = 5;
  // The Ogg page's stored tag is not the FLAC target's.
  std::strcpy(options.OGGID3Tag.title, "Ogg");
  struct Case {
    std::int32_t choice;
    std::vector<std::string> comments;
    std::size_t pictures;
  };
  const Case cases[] = {
      {TAG_ADD, {"TITLE=Stored", "ARTIST=Stored Artist", "GENRE=Trash Metal", "TRACKNUMBER=5"}, 0},
      {TAG_NONE, {}, 0},
      {TAG_KEEP, {"TITLE=Source"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    options.FLACID3TagOpt = c.choice;
    TestRow row;
    ASSERT_TRUE(ConvertFlacToFlac(dir.File("src.flac"), dir.File("out.flac"), options, row));
    DecodedFlac d;
    ASSERT_TRUE(DecodeFlacFile(dir.File("out.flac"), d));
    EXPECT_EQ(d.comments, c.comments);
    EXPECT_EQ(d.pictures.size(), c.pictures);
  }
  // The title from the file name leaves out the whole extension.
  options.FLACID3TagOpt = TAG_ADD;
  options.FLACID3Tag.nameAsFileName = 1;
  TestRow row;
  ASSERT_TRUE(ConvertFlacToFlac(dir.File("src.flac"), dir.File("out.flac"), options, row));
  DecodedFlac d;
  ASSERT_TRUE(DecodeFlacFile(dir.File("out.flac"), d));
  ASSERT_FALSE(d.comments.empty());
  EXPECT_EQ(d.comments[0], "TITLE=src");
}

// The list's facts: STREAMINFO's rate, channels and length (counted for a
// stream that states none) and the audio's bit rate.
TEST(FlacPairsTest, TheListShowsTheStreamsFacts) {
  TempDir dir;
  TestFlacSpec spec;
  spec.channels = 6;
  spec.rate = 48000;
  spec.frames = 150000;
  std::string bytes = MakeTestFlac(spec);
  ASSERT_TRUE(WriteFileBytes(dir.File("six.flac"), bytes));
  const std::uint64_t audio = bytes.size() - FlacAudioOffset(bytes);
  const auto expectedKbps = static_cast<std::int32_t>(audio * 8 * 48000 / 150000 / 1000);

  SourceEntry entry;
  std::string reason;
  ASSERT_TRUE(ProbeFile(dir.File("six.flac"), entry, reason)) << reason;
  EXPECT_EQ(entry.m_format, FMT_FLAC);
  EXPECT_EQ(entry.m_sampleRate, 48000u);
  EXPECT_EQ(entry.m_channelInfo, 6u);
  EXPECT_EQ(entry.m_totalSamples, 150000u);
  EXPECT_EQ(entry.m_bitRate, expectedKbps);
  const RowTexts texts = MakeRowTexts(entry);
  EXPECT_EQ(texts.length, "00:03");
  EXPECT_EQ(texts.channels, "6");

  // STREAMINFO's length cleared: counted frame by frame.
  bytes[21] = static_cast<char>(bytes[21] & 0xF0);
  for (int i = 22; i < 26; ++i) bytes[i] = 0;
  ASSERT_TRUE(WriteFileBytes(dir.File("nolength.flac"), bytes));
  SourceEntry counted;
  ASSERT_TRUE(ProbeFlacFile(dir.File("nolength.flac"), counted, reason)) << reason;
  EXPECT_EQ(counted.m_totalSamples, 150000u);
  EXPECT_EQ(counted.m_bitRate, expectedKbps);

  ASSERT_TRUE(WriteFileBytes(dir.File("not.flac"), "RIFF...."));
  EXPECT_FALSE(ProbeFile(dir.File("not.flac"), entry, reason));
  EXPECT_EQ(reason, "not a FLAC file");
}

}  // namespace
}  // namespace tarnwick
