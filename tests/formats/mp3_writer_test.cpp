#include "formats/mp3_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/child_process.h"
#include "support/mp3_probe.h"
#include "support/temp_dir.h"
#include "tags/id3v1.h"

namespace tarnwick {
namespace {

using test::Mp3Decoded;
using test::Mp3FrameWalk;
using test::ReadFileBytes;
using test::TempDir;

// LAME delays the signal by 576 samples and pads the end with up to 1152
// samples plus what completes the last frame.
constexpr std::uint64_t kEncoderDelay = 576;
constexpr std::uint64_t kFlushPadding = 1152;

constexpr double kLeftPeak = 8000, kRightPeak = 2000;

// What the right buffer holds for the encoder.
enum class Right { kTone, kNoise, kNull };

// One channel pair of input: a 440 Hz tone on the left, and on the right a
// quieter 660 Hz tone, loud noise (which a one-channel encoder must ignore),
// or no buffer at all.
struct Input {
  std::vector<std::int16_t> left, right;
  Input(int rate, std::uint32_t n, Right kind) : left(n), right(kind == Right::kNull ? 0 : n) {
    std::uint32_t seed = 12345;
    for (std::uint32_t i = 0; i < n; ++i) {
      left[i] = static_cast<std::int16_t>(kLeftPeak * std::sin(2 * M_PI * 440 * i / rate));
      if (kind == Right::kTone) {
        right[i] = static_cast<std::int16_t>(kRightPeak * std::sin(2 * M_PI * 660 * i / rate));
      } else if (kind == Right::kNoise) {
        seed = seed * 1103515245u + 12345u;
        right[i] = static_cast<std::int16_t>(static_cast<int>(seed >> 16 & 0xFFFF) - 32768);
      }
    }
  }
  const std::int16_t* RightData() const { return right.empty() ? nullptr : right.data(); }
};

// Feeds the input in blocks of `block` samples (0: all at once). False when
// any block failed.
bool EncodeAll(CMp3Writer& writer, const Input& in, std::uint32_t block) {
  const std::uint32_t n = static_cast<std::uint32_t>(in.left.size());
  if (block == 0) block = std::max<std::uint32_t>(n, 1);
  bool ok = true;
  for (std::uint32_t at = 0; at < n; at += block) {
    const std::uint32_t count = std::min(block, n - at);
    const std::int16_t* right = in.RightData() ? in.RightData() + at : nullptr;
    ok = writer.EncodeBlock(in.left.data() + at, right, count) && ok;
  }
  return ok;
}

double ChannelRms(const Mp3Decoded& d, int channel) {
  // The middle half: away from the encoder's delay and padding.
  const std::uint64_t from = d.totalSamples / 4, to = d.totalSamples * 3 / 4;
  double sum = 0;
  for (std::uint64_t i = from; i < to; ++i) {
    const double v = d.pcm[static_cast<std::size_t>(i * d.channels + channel)];
    sum += v * v;
  }
  return std::sqrt(sum / static_cast<double>(to - from));
}

struct EncodeCase {
  const char* name;
  int inRate;
  int channels;  // given to SetChannels
  int outRate;
  int bitRate;   // given to SetBitRate
  int mode;      // given to SetChannelMode; -1: not called
  Right right;
  std::uint32_t block;  // samples per EncodeBlock; 0: one block
  // Expected stream.
  int rate;
  int outChannels;
  int kbps;
  int headerMode;  // -1: any
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class Mp3WriterEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Mp3WriterEncode, DecodesBackAtTheSetRateChannelsAndConstantBitRate) {
  const EncodeCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("out.mp3");
  // Half a second plus a partial block.
  const std::uint32_t n = static_cast<std::uint32_t>(c.inRate / 2 + 77);
  const Input in(c.inRate, n, c.right);

  CMp3Writer writer;
  ASSERT_TRUE(writer.Open(path));
  EXPECT_TRUE(writer.SetInSampleRate(c.inRate));
  EXPECT_TRUE(writer.SetChannels(c.channels));
  EXPECT_TRUE(writer.SetOutSampleRate(c.outRate));
  EXPECT_TRUE(writer.SetBitRate(c.bitRate));
  if (c.mode >= 0) {
    EXPECT_TRUE(writer.SetChannelMode(c.mode));
  }
  ASSERT_TRUE(writer.Start());
  ASSERT_TRUE(EncodeAll(writer, in, c.block));
  ASSERT_TRUE(writer.Close());

  const std::string bytes = ReadFileBytes(path);
  const Mp3FrameWalk walk = test::WalkMp3Frames(bytes);
  EXPECT_EQ(walk.audioStart, 0u);
  EXPECT_EQ(walk.end, bytes.size()) << "the file is frames only: no tag, nothing after them";
  ASSERT_FALSE(walk.frames.empty());
  for (const test::Mp3Frame& f : walk.frames) {
    ASSERT_FALSE(f.xingOrInfo) << "frame at " << f.offset;
    ASSERT_FALSE(f.blank) << "frame at " << f.offset;
    ASSERT_EQ(f.bitRateKbps, c.kbps) << "frame at " << f.offset;
    ASSERT_EQ(f.sampleRate, c.rate) << "frame at " << f.offset;
    if (c.headerMode >= 0) {
      ASSERT_EQ(f.channelMode, c.headerMode) << "frame at " << f.offset;
    }
  }

  Mp3Decoded d;
  ASSERT_TRUE(test::DecodeMp3Bytes(bytes, d));
  EXPECT_EQ(d.sampleRate, c.rate);
  EXPECT_EQ(d.channels, c.outChannels);
  const std::uint64_t expected = std::uint64_t{n} * static_cast<std::uint64_t>(c.rate) /
                                 static_cast<std::uint64_t>(c.inRate);
  const std::uint64_t frameSamples = static_cast<std::uint64_t>(walk.frames[0].samplesPerFrame);
  EXPECT_GE(d.totalSamples, expected + kEncoderDelay);
  EXPECT_LT(d.totalSamples, expected + kEncoderDelay + kFlushPadding + frameSamples);

  // Levels show which input reached which channel (a sine's RMS is peak / sqrt 2).
  const int inputChannels = (c.right == Right::kTone) ? 2 : 1;
  if (inputChannels == c.outChannels) {
    EXPECT_NEAR(ChannelRms(d, 0), kLeftPeak / std::sqrt(2.0), kLeftPeak * 0.15);
    if (c.outChannels == 2) {
      EXPECT_NEAR(ChannelRms(d, 1), kRightPeak / std::sqrt(2.0), kRightPeak * 0.15);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Mp3WriterEncode,
    ::testing::Values(
        EncodeCase{"Stereo48k128", 48000, 2, 48000, 128, -1, Right::kTone, 1152, 48000, 2, 128, -1},
        EncodeCase{"Mono22k32", 22050, 1, 22050, 32, -1, Right::kNoise, 1152, 22050, 1, 32, 3},
        EncodeCase{"Mono8k16", 8000, 1, 8000, 16, -1, Right::kNull, 1152, 8000, 1, 16, 3},
        EncodeCase{"Resampled44to22Stereo", 44100, 2, 22050, 64, 0, Right::kTone, 1152, 22050, 2,
                   64, 0},
        EncodeCase{"BitRateBelow8Gives8", 8000, 1, 8000, 4, -1, Right::kNull, 1152, 8000, 1, 8, 3},
        EncodeCase{"BitRateAbove320Gives320", 48000, 2, 48000, 400, 1, Right::kTone, 1152, 48000,
                   2, 320, 1},
        // LAME raises a bit rate the MPEG version lacks to the nearest it has.
        EncodeCase{"BitRateTooLowForTheRate", 48000, 2, 48000, 8, -1, Right::kTone, 1152, 48000,
                   2, 32, -1},
        EncodeCase{"ChannelsAbove2Give2", 44100, 6, 44100, 128, -1, Right::kTone, 1152, 44100, 2,
                   128, -1},
        EncodeCase{"ChannelsBelow1Give1", 22050, 0, 22050, 32, -1, Right::kNoise, 1152, 22050, 1,
                   32, 3},
        EncodeCase{"DualChannelModeGivesStereo", 44100, 2, 44100, 128, 2, Right::kTone, 1152,
                   44100, 2, 128, 0},
        EncodeCase{"UnknownModeGivesStereo", 44100, 2, 44100, 128, 4, Right::kTone, 1152, 44100, 2,
                   128, 0},
        EncodeCase{"MonoModeFromStereo", 44100, 2, 44100, 64, 3, Right::kTone, 1152, 44100, 1, 64,
                   3},
        // Blocks far larger than a frame, and a sixfold rise of the rate in
        // one block: the output must still pass through the one buffer.
        EncodeCase{"OneLargeBlock", 44100, 2, 44100, 320, 0, Right::kTone, 0, 44100, 2, 320, 0},
        EncodeCase{"Upsampled8kTo48kOneBlock", 8000, 2, 48000, 320, 0, Right::kTone, 0, 48000, 2,
                   320, 0},
        EncodeCase{"OddSmallBlocks", 22050, 2, 22050, 64, 1, Right::kTone, 97, 22050, 2, 64, 1}),
    [](const ::testing::TestParamInfo<EncodeCase>& info) { return info.param.name; });

// Encodes a short stereo tone at 44100 Hz, 128 kbps.
bool WriteTone(CMp3Writer& writer, const std::string& path, const Id3v1Record* tag,
               std::uint32_t n = 44100) {
  if (!writer.Open(path)) return false;
  if (tag) writer.SetId3v1Tag(*tag);
  writer.SetInSampleRate(44100);
  writer.SetChannels(2);
  writer.SetOutSampleRate(44100);
  writer.SetBitRate(128);
  if (!writer.Start()) return false;
  return EncodeAll(writer, Input(44100, n, Right::kTone), 1152);
}

Id3v1Record SomeTag() {
  Id3v1Record tag;
  BuildId3v1(tag, "Title", "Artist", "Album", "2004", "Comment", 17, true, 5);
  return tag;
}

TEST(Mp3Writer, TagIsExactlyTheLast128Bytes) {
  TempDir dir;
  const std::string path = dir.File("out.mp3");
  const Id3v1Record tag = SomeTag();
  CMp3Writer writer;
  ASSERT_TRUE(WriteTone(writer, path, &tag));
  ASSERT_TRUE(writer.Close());

  const std::string bytes = ReadFileBytes(path);
  ASSERT_GT(bytes.size(), 128u);
  EXPECT_EQ(bytes.substr(bytes.size() - 128),
            std::string(tag.bytes.begin(), tag.bytes.end()));
  const Mp3FrameWalk walk = test::WalkMp3Frames(bytes);
  EXPECT_EQ(walk.end, bytes.size() - 128) << "the frames end where the tag begins";
  Mp3Decoded d;
  ASSERT_TRUE(test::DecodeMp3Bytes(bytes.substr(0, walk.end), d));
  EXPECT_EQ(d.channels, 2);
}

// ---------------------------------------------------------------------------
// The Info frame.

std::uint32_t Be32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3]));
}

// CRC-16 as the LAME extension's own checksum uses it (polynomial 0x8005,
// bits reflected, starting at 0).
std::uint16_t Crc16(const std::string& bytes) {
  std::uint16_t crc = 0;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int i = 0; i < 8; ++i)
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// The Info frame's fields, read by its layout: "Info", flags, frame count,
// byte count, table of contents, quality, then LAME's extension with the
// encoder delay and padding (12 bits each) and, over every byte before it,
// a checksum.
struct InfoFrame {
  std::string id;
  std::uint32_t frames = 0, bytes = 0;
  unsigned delay = 0, padding = 0;
  std::uint32_t musicLength = 0;
  bool checksumMatches = false;
};

InfoFrame ReadInfoFrame(const std::string& frame, int mpegVersion, int channelMode) {
  const std::size_t sideInfo = mpegVersion == 1 ? (channelMode == 3 ? 17 : 32)
                                                : (channelMode == 3 ? 9 : 17);
  std::size_t at = 4 + sideInfo;
  InfoFrame info;
  info.id = frame.substr(at, 4);
  const std::uint32_t flags = Be32(frame, at + 4);
  at += 8;
  if (flags & 1) info.frames = Be32(frame, at), at += 4;
  if (flags & 2) info.bytes = Be32(frame, at), at += 4;
  if (flags & 4) at += 100;
  if (flags & 8) at += 4;
  const std::size_t lame = at;  // "LAME3.100" and the extension
  const std::size_t dp = lame + 21;
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned>(static_cast<std::uint8_t>(frame[i]));
  };
  info.delay = byte(dp) << 4 | byte(dp + 1) >> 4;
  info.padding = (byte(dp + 1) & 0x0F) << 8 | byte(dp + 2);
  info.musicLength = Be32(frame, lame + 28);
  info.checksumMatches =
      Crc16(frame.substr(0, lame + 34)) == (byte(lame + 34) << 8 | byte(lame + 35));
  return info;
}

struct InfoCase {
  const char* name;
  int rate, channels, kbps;
  std::uint32_t samples;
  bool tag;
  int headerKbps;  // of the Info frame: the stream's, or the least that holds the fields
};
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class Mp3WriterInfoFrame : public ::testing::TestWithParam<InfoCase> {};

// Written twice, with and without the frame: the Info frame comes first and
// states the truth about the frames after it, which are byte for byte those
// of the file without it, tag included. Where the stream's frames are too
// small for the fields, the Info frame has a bit rate of its own.
TEST_P(Mp3WriterInfoFrame, FirstFrameDescribesTheRest) {
  const InfoCase& c = GetParam();
  TempDir dir;
  const Id3v1Record tag = SomeTag();
  std::string files[2];
  for (int withFrame = 0; withFrame < 2; ++withFrame) {
    const std::string path = dir.File(withFrame ? "info.mp3" : "plain.mp3");
    CMp3Writer writer;
    ASSERT_TRUE(writer.Open(path));
    writer.SetWriteInfoFrame(withFrame == 1);
    if (c.tag) writer.SetId3v1Tag(tag);
    writer.SetInSampleRate(c.rate);
    writer.SetOutSampleRate(c.rate);
    writer.SetChannels(c.channels);
    writer.SetBitRate(c.kbps);
    ASSERT_TRUE(writer.Start());
    ASSERT_TRUE(EncodeAll(writer, Input(c.rate, c.samples, Right::kTone), 1152));
    ASSERT_TRUE(writer.Close());
    files[withFrame] = ReadFileBytes(path);
  }
  const std::string& plain = files[0];
  const std::string& info = files[1];
  const Mp3FrameWalk walk = test::WalkMp3Frames(info);
  ASSERT_GE(walk.frames.size(), 2u);
  const test::Mp3Frame& first = walk.frames[0];
  EXPECT_EQ(first.offset, 0u);
  EXPECT_TRUE(first.xingOrInfo);
  EXPECT_FALSE(first.blank) << "the frame was never filled in";
  EXPECT_EQ(first.bitRateKbps, c.headerKbps);
  ASSERT_GT(walk.frames.size(), 1u);
  EXPECT_EQ(walk.frames[1].bitRateKbps, c.kbps);
  EXPECT_EQ(first.sampleRate, walk.frames[1].sampleRate);
  EXPECT_EQ(first.channelMode, walk.frames[1].channelMode);
  EXPECT_TRUE(info.substr(first.size) == plain) << "the audio frames differ";
  EXPECT_EQ(walk.end, info.size() - (c.tag ? 128 : 0));

  const InfoFrame fields =
      ReadInfoFrame(info.substr(0, first.size), first.mpegVersion, first.channelMode);
  EXPECT_EQ(fields.id, "Info");
  const std::uint32_t audioFrames = static_cast<std::uint32_t>(walk.frames.size() - 1);
  EXPECT_EQ(fields.frames, audioFrames);
  EXPECT_EQ(fields.bytes, walk.end);
  EXPECT_EQ(fields.musicLength, walk.end);
  EXPECT_EQ(fields.delay, kEncoderDelay);
  // Delay, the samples and padding fill the frames exactly.
  EXPECT_EQ(std::uint64_t{audioFrames} * first.samplesPerFrame,
            fields.delay + c.samples + fields.padding);
  EXPECT_TRUE(fields.checksumMatches);

  // Decoders take the frame for what it is, not for audio.
  Mp3Decoded a, b;
  ASSERT_TRUE(test::DecodeMp3Bytes(plain, a));
  ASSERT_TRUE(test::DecodeMp3Bytes(info, b));
  EXPECT_EQ(b.totalSamples, a.totalSamples);
  EXPECT_TRUE(b.pcm == a.pcm);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Mp3WriterInfoFrame,
    ::testing::Values(InfoCase{"Mpeg1Stereo", 44100, 2, 128, 44100, true, 128},
                      InfoCase{"Mpeg1Mono320", 48000, 1, 320, 30000, false, 320},
                      InfoCase{"Mpeg1Mono48At32k", 32000, 1, 48, 32000, true, 48},
                      InfoCase{"Mpeg2Mono", 22050, 1, 64, 22050, true, 64},
                      InfoCase{"Mpeg25Stereo", 8000, 2, 32, 8001, false, 32},
                      InfoCase{"ShorterThanAFrame", 44100, 2, 128, 100, true, 128},
                      // LAME writes no frame where it would not fit: the
                      // writer's own has the least bit rate that holds it.
                      InfoCase{"Mpeg1Mono32At32k", 32000, 1, 32, 32000, true, 40},
                      InfoCase{"Mpeg1Stereo32At48k", 48000, 2, 32, 48000, false, 64},
                      InfoCase{"Mpeg2Mono32", 22050, 1, 32, 22050, true, 56},
                      InfoCase{"Mpeg2Mono16At16k", 16000, 1, 16, 16000, false, 40},
                      InfoCase{"Mpeg25Mono16", 8000, 1, 16, 8000, false, 24},
                      InfoCase{"Mpeg25Mono16At11k", 11025, 1, 16, 516, true, 32}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mp3Writer, OpenAgainFinishesThePreviousFileAndForgetsItsTag) {
  TempDir dir;
  const Id3v1Record tag = SomeTag();
  CMp3Writer writer;
  ASSERT_TRUE(WriteTone(writer, dir.File("first.mp3"), &tag));
  ASSERT_TRUE(WriteTone(writer, dir.File("second.mp3"), nullptr));
  ASSERT_TRUE(writer.Close());

  const std::string first = ReadFileBytes(dir.File("first.mp3"));
  ASSERT_GT(first.size(), 128u);
  EXPECT_EQ(first.substr(first.size() - 128), std::string(tag.bytes.begin(), tag.bytes.end()));
  const std::string second = ReadFileBytes(dir.File("second.mp3"));
  EXPECT_EQ(test::WalkMp3Frames(second).end, second.size());
  // Both hold the whole tone: the first was flushed before the second began.
  EXPECT_EQ(test::WalkMp3Frames(first).end, second.size());
}

TEST(Mp3Writer, ShortBlockIsHeldByTheEncoderAndWrittenAtClose) {
  TempDir dir;
  const std::string path = dir.File("out.mp3");
  CMp3Writer writer;
  ASSERT_TRUE(WriteTone(writer, path, nullptr, 10));
  EXPECT_EQ(GetFileSize(path), std::uint64_t{0});
  ASSERT_TRUE(writer.Close());
  Mp3Decoded d;
  ASSERT_TRUE(test::DecodeMp3File(path, d));
  EXPECT_GE(d.totalSamples, 10 + kEncoderDelay);
}

struct RefusedCase {
  const char* name;
  int inRate;
  int outRate;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class Mp3WriterRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Mp3WriterRefused, StartFailsAndTheFileIsNotReportedComplete) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("out.mp3");
  CMp3Writer writer;
  ASSERT_TRUE(writer.Open(path));
  writer.SetInSampleRate(c.inRate);
  writer.SetChannels(2);
  writer.SetOutSampleRate(c.outRate);
  writer.SetBitRate(128);
  EXPECT_FALSE(writer.Start());
  const std::int16_t samples[4] = {};
  EXPECT_FALSE(writer.EncodeBlock(samples, samples, 4));
  EXPECT_FALSE(writer.Close());
  EXPECT_FALSE(writer.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Mp3WriterRefused,
    ::testing::Values(RefusedCase{"OutRateNotMpeg", 44100, 1234},
                      RefusedCase{"OutRateTooHigh", 44100, 96000},
                      RefusedCase{"InRateZero", 0, 44100},
                      RefusedCase{"InRateNegative", -8000, 44100},
                      // One input sample would become more output than the
                      // buffer can take in one call.
                      RefusedCase{"RateRiseTooSteep", 1, 48000}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(Mp3Writer, SettingsOnlyCountBetweenOpenAndStart) {
  TempDir dir;
  CMp3Writer writer;
  EXPECT_FALSE(writer.SetBitRate(64)) << "no encoder before Open";
  EXPECT_FALSE(writer.Start());

  const std::string path = dir.File("out.mp3");
  ASSERT_TRUE(writer.Open(path));
  const std::int16_t samples[4] = {};
  EXPECT_FALSE(writer.EncodeBlock(samples, samples, 4)) << "not started";
  writer.SetInSampleRate(22050);
  writer.SetChannels(1);
  writer.SetOutSampleRate(22050);
  writer.SetBitRate(32);
  ASSERT_TRUE(writer.Start());
  EXPECT_FALSE(writer.SetBitRate(64));
  EXPECT_FALSE(writer.Start()) << "started once already";
  ASSERT_TRUE(EncodeAll(writer, Input(22050, 22050, Right::kNull), 1152));
  ASSERT_TRUE(writer.Close());
  for (const test::Mp3Frame& f : test::WalkMp3Frames(ReadFileBytes(path)).frames) {
    ASSERT_EQ(f.bitRateKbps, 32);
  }
}

TEST(Mp3Writer, CloseOnAClosedWriterDoesNothing) {
  TempDir dir;
  CMp3Writer never;
  EXPECT_TRUE(never.Close());
  EXPECT_TRUE(never.Close());

  const std::string path = dir.File("out.mp3");
  const Id3v1Record tag = SomeTag();
  CMp3Writer writer;
  ASSERT_TRUE(WriteTone(writer, path, &tag));
  ASSERT_TRUE(writer.Close());
  const std::string closed = ReadFileBytes(path);
  EXPECT_TRUE(writer.Close());
  EXPECT_EQ(ReadFileBytes(path), closed) << "no second flush or tag";
}

TEST(Mp3Writer, OpenFailsForAPathThatCannotBeCreated) {
  TempDir dir;
  CMp3Writer writer;
  EXPECT_FALSE(writer.Open(dir.File("missing/out.mp3")));
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_FALSE(writer.Open(dir.path()));
  EXPECT_FALSE(writer.Start());
}

// A file-size limit in a child process makes a write fail part-way: in a
// block, in the flush, or when the tag is appended. The failure must surface.
struct LimitCase {
  const char* name;
  std::int64_t limitFromAudioSize;  // added to the size of the untagged file
  bool withTag;
  bool blockFails;  // some EncodeBlock must fail (else all must succeed)
  bool closes;      // Close must succeed
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class Mp3WriterFileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Mp3WriterFileSizeLimit, FailedWriteIsReported) {
  const LimitCase& c = GetParam();
  TempDir dir;
  // The same input always encodes to the same bytes: measure them first.
  CMp3Writer reference;
  ASSERT_TRUE(WriteTone(reference, dir.File("reference.mp3"), nullptr));
  ASSERT_TRUE(reference.Close());
  const std::int64_t audioSize =
      static_cast<std::int64_t>(ReadFileBytes(dir.File("reference.mp3")).size());

  const std::string path = dir.File("out.mp3");
  const Id3v1Record tag = SomeTag();
  const std::uint64_t limit = static_cast<std::uint64_t>(audioSize + c.limitFromAudioSize);
  const int code = test::RunWithFileSizeLimit(limit, [&]() {
    CMp3Writer writer;
    const bool blocksOk = WriteTone(writer, path, c.withTag ? &tag : nullptr);
    if (blocksOk == c.blockFails) return 1;
    if (writer.Close() != c.closes) return 2;
    return 0;
  });
  EXPECT_EQ(code, 0) << "limit " << limit << " (1: blocks, 2: close)";
}

INSTANTIATE_TEST_SUITE_P(
    Limits, Mp3WriterFileSizeLimit,
    ::testing::Values(LimitCase{"EarlyBlock", -10000, false, true, false},
                      LimitCase{"LastBytesOfTheFlush", -1, false, false, false},
                      LimitCase{"Tag", 0, true, false, false},
                      LimitCase{"LastByteOfTheTag", 127, true, false, false},
                      LimitCase{"EverythingFits", 128, true, false, true}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tarnwick
