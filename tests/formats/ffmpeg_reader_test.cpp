// The FFmpeg-backed reader on files made with FFmpeg's own encoders and
// muxers: each container lists its true facts and delivers its audio (the
// lossless ones sample for sample in their own depth, the lossy ones with
// every channel's tone in place and AAC in M4A at its source's length);
// files that are no admitted audio, hold no audio stream, are cut short or
// damaged are refused with a reason; tags and covers come from the
// container's metadata.
#include "formats/ffmpeg_reader.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/file_list.h"
#include "engine/format_registry.h"
#include "formats/av_demuxer.h"
#include "formats/av_input.h"
#include "formats/av_layout.h"
#include "formats/matroska_attachments.h"
#include "support/audio_maker.h"
#include "support/av_maker.h"
#include "support/decoder_tools.h"
#include "support/mp3_maker.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using namespace test;
using P = ChannelPosition;

constexpr int kRate = 44100;
// One second of audio at kRate. The tests that leave the rate and samples of their AvTestSpec at
// the defaults expect this many frames back.
constexpr std::size_t kFrames = 44100;

// Everything a reader delivered, each channel at full 32-bit scale (a
// 16-bit sample shifted up, floats scaled), and how it ended.
struct Delivered {
  // Indexed by channel, then by frame. The values are 64 bits wide because a float sample of 1.0
  // scales to 2147483648, one more than a 32-bit integer holds.
  std::vector<std::vector<std::int64_t>> channels;
  ReadStatus last = ReadStatus::kData;
  std::string error;

  // Takes channel 0 as the measure for all; ReadAll appends the same number of samples to each
  // channel.
  std::size_t Frames() const { return channels.empty() ? 0 : channels[0].size(); }
  std::vector<std::int16_t> Channel16(int k) const {
    std::vector<std::int16_t> out;
    // The shift undoes the scaling of 16-bit samples. The clamp matters for floats at or beyond
    // full scale: 1.0 is stored as 2147483648, shifts down to 32768 and is held at 32767.
    for (const std::int64_t v : channels[static_cast<std::size_t>(k)])
      out.push_back(static_cast<std::int16_t>(std::clamp<std::int64_t>(v >> 16, -32768, 32767)));
    return out;
  }
};

// Reads an opened reader block by block until the status is no longer kData, turning whatever
// sample type it delivers into one common scale. The tests can then compare 16-bit, 24-bit and
// float sources with the same code.
Delivered ReadAll(CFfmpegReader& reader) {
  const StreamFacts& facts = reader.Facts();
  const std::size_t width = BytesPerSample(facts.sample.type);
  // One buffer per delivered channel, each with room for a full block in the reader's own sample
  // width. The pointers handed to Read stay valid since the buffers are not resized.
  std::vector<std::vector<std::uint8_t>> buffers(
      static_cast<std::size_t>(facts.bufferChannels),
      std::vector<std::uint8_t>(AudioReader::kMaxBlock * width));
  std::vector<void*> pointers;
  for (auto& b : buffers) pointers.push_back(b.data());
  Delivered d;
  d.channels.resize(buffers.size());
  // The bound stops a reader that never ends; last then still reads kData, which the callers'
  // status checks reject.
  for (int blocks = 0; blocks < 100000; ++blocks) {
    std::uint32_t n = 0;
    d.last = reader.Read(pointers.data(), n);
    EXPECT_LE(n, AudioReader::kMaxBlock);
    // Frames are stored before the status is checked, so a block that comes with the closing
    // status is not lost.
    for (std::size_t k = 0; k < buffers.size(); ++k) {
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* p = buffers[k].data() + i * width;
        std::int64_t v = 0;
        switch (facts.sample.type) {
          case SampleType::kU8:
            // Unsigned 8-bit audio is centred on 128 and moves up 24 bits: 0 becomes -2147483648
            // and 255 becomes 2130706432.
            v = (std::int64_t{*p} - 128) * 16777216;
            break;
          case SampleType::kS16:
            // Multiplied, not shifted, since a left shift of a negative value is undefined before
            // C++20. A sample of -1 becomes -65536.
            v = std::int64_t{*reinterpret_cast<const std::int16_t*>(p)} * 65536;
            break;
          case SampleType::kS32:
            // Already at full scale. A 24-bit source has to arrive here with the same 32-bit
            // values its test samples have, as the lossless comparison applies no further shift.
            v = *reinterpret_cast<const std::int32_t*>(p);
            break;
          case SampleType::kF32:
            v = std::llround(*reinterpret_cast<const float*>(p) * 2147483648.0);
            break;
          case SampleType::kF64:
            v = std::llround(*reinterpret_cast<const double*>(p) * 2147483648.0);
            break;
        }
        d.channels[k].push_back(v);
      }
    }
    if (d.last != ReadStatus::kData) break;
  }
  d.error = reader.ReadError();
  return d;
}

// One container and codec pair: how to make the file, then what the reader must say about it. The
// muxer and codec are FFmpeg's names, and the extension of file is what the reader gets to see.
struct ReadCase {
  const char* name;
  const char* file;
  const char* muxer;
  const char* codec;
  int bits;  // given to the encoder
  SampleType type;
  // Can be smaller than the width of type: 24-bit audio is delivered in kS32 with 24 valid bits.
  int validBits;
  bool lossless;
  bool exact;  // the container states the exact length
  int rate;
  // Both stay 0 for the lossless rows, where the frame count must match exactly anyway.
  int fewer, more;  // lossy: the most samples delivered short of / beyond the source's
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// Rows with exact set to false have their listed length checked only to within 5 percent of a
// second, even when the audio itself is lossless, as with CAF, Wave64 and FLAC in Matroska. One
// name ends in an upper-case M4A, so the extension has to be accepted in either case.
const ReadCase kReadCases[] = {
    {"AacInM4a", "aac.m4a", "ipod", "aac", 16, SampleType::kF32, 32, false, true, kRate, 0, 0},
    {"Alac16InM4a", "alac16.m4a", "ipod", "alac", 16, SampleType::kS16, 16, true, true, kRate, 0,
     0},
    {"Alac24InM4a", "alac24.M4A", "ipod", "alac", 24, SampleType::kS32, 24, true, true, kRate, 0,
     0},
    {"Aiff16", "pcm16.aiff", "aiff", "pcm_s16be", 16, SampleType::kS16, 16, true, true, kRate, 0,
     0},
    {"Aiff24", "pcm24.aif", "aiff", "pcm_s24be", 24, SampleType::kS32, 24, true, true, kRate, 0, 0},
    {"CafAlac24", "alac24.caf", "caf", "alac", 24, SampleType::kS32, 24, true, false, kRate, 0, 0},
    {"CafPcm16", "pcm16.caf", "caf", "pcm_s16le", 16, SampleType::kS16, 16, true, false, kRate, 0,
     0},
    {"WavPack16", "pack16.wv", "wv", "wavpack", 16, SampleType::kS16, 16, true, true, kRate, 0, 0},
    {"WavPack24", "pack24.wv", "wv", "wavpack", 24, SampleType::kS32, 24, true, true, kRate, 0, 0},
    {"Flac24InMatroska", "flac24.mka", "matroska", "flac", 24, SampleType::kS32, 24, true, false,
     kRate, 0, 0},
    {"AacInMatroska", "aac.mka", "matroska", "aac", 16, SampleType::kF32, 32, false, false, kRate,
     0, 2048},
    {"RawAac", "raw.aac", "adts", "aac", 16, SampleType::kF32, 32, false, false, kRate, 0, 2048},
    {"Wma", "wma2.wma", "asf", "wmav2", 16, SampleType::kF32, 32, false, false, kRate, 2048, 2048},
    {"Ac3", "dolby.ac3", "ac3", "ac3", 16, SampleType::kF32, 32, false, false, 48000, 0, 1536},
    {"Tta16", "true16.tta", "tta", "tta", 16, SampleType::kS16, 16, true, true, kRate, 0, 0},
    {"Tta24", "true24.tta", "tta", "tta", 24, SampleType::kS32, 24, true, true, kRate, 0, 0},
    {"Wave64", "pcm16.w64", "w64", "pcm_s16le", 16, SampleType::kS16, 16, true, false, kRate, 0, 0},
    {"SunAu", "pcm16.au", "au", "pcm_s16be", 16, SampleType::kS16, 16, true, true, kRate, 0, 0},
    {"OpusInWebm", "opus.webm", "webm", "libopus", 16, SampleType::kF32, 32, false, false, 48000, 0,
     960},
};

class FfmpegRead : public ::testing::TestWithParam<ReadCase> {
 protected:
  // The source's samples: noise in every bit of a 24-bit lossless source, a
  // tone (its own per channel) otherwise.
  std::vector<std::int32_t> Source() const {
    const ReadCase& c = GetParam();
    // One second at the case's own rate, which is 48000 frames for the Ac3 and OpusInWebm rows.
    const std::size_t frames = static_cast<std::size_t>(c.rate);
    // The lossless 16-bit rows compare these values directly with samples scaled by 65536, so the
    // tone has to consist of multiples of 65536. Finer steps would be lost in the encoder's input
    // and fail the comparison.
    return c.bits == 24 ? Noise24(2, frames) : Tone32(2, c.rate, frames);
  }
  // Encodes the samples into the case's container and returns the path. It uses EXPECT because a
  // fatal ASSERT cannot be used in a function that returns a value; each caller therefore checks
  // HasFailure before it opens the file.
  std::string Make(const std::vector<std::int32_t>& pcm) {
    const ReadCase& c = GetParam();
    AvTestSpec spec;
    spec.muxer = c.muxer;
    spec.codec = c.codec;
    spec.bits = c.bits;
    spec.rate = c.rate;
    spec.pcm = pcm;
    const std::string path = dir.File(c.file);
    std::string error;
    EXPECT_TRUE(WriteAvTestFile(path, spec, &error)) << error;
    return path;
  }
  TempDir dir;
};

TEST_P(FfmpegRead, ListsItsFactsAndDeliversItsAudio) {
  const ReadCase& c = GetParam();
  const std::vector<std::int32_t> source = Source();
  const std::string path = Make(source);
  ASSERT_FALSE(HasFailure());
  // The samples are interleaved in stereo, so two values make one frame.
  const std::size_t frames = source.size() / 2;

  CFfmpegReader reader;
  const Status opened = reader.OpenSource(path);
  ASSERT_TRUE(opened) << opened.Reason();
  const StreamFacts& facts = reader.Facts();
  EXPECT_EQ(facts.rate, c.rate);
  EXPECT_EQ(facts.layout.positions, (std::vector<P>{P::kFrontLeft, P::kFrontRight}));
  EXPECT_EQ(facts.bufferChannels, 2);
  EXPECT_EQ(facts.sample, (SampleFormat{c.type, c.validBits}));
  EXPECT_EQ(reader.LengthExact(), c.exact);
  if (c.exact) {
    EXPECT_EQ(facts.length, frames);
  }
  // Holds for estimated lengths as well: at 44100 Hz the listed length may be off by 2205 frames.
  EXPECT_NEAR(static_cast<double>(facts.length), static_cast<double>(frames), 0.05 * c.rate);
  EXPECT_GT(reader.BitRate(), 0);

  const Delivered d = ReadAll(reader);
  EXPECT_EQ(d.last, ReadStatus::kEnd) << d.error;
  if (c.lossless) {
    // Has to be fatal, since the loop below indexes both sides up to frames.
    ASSERT_EQ(d.Frames(), frames);
    for (std::size_t i = 0; i < frames; ++i) {
      for (int k = 0; k < 2; ++k)
        ASSERT_EQ(d.channels[k][i], source[2 * i + k]) << "sample " << i << " channel " << k;
    }
  } else {
    // Written as a sum so that the unsigned subtraction cannot wrap. For the Wma row it accepts
    // 42052 to 46148 frames against a source of 44100.
    EXPECT_GE(d.Frames() + c.fewer, frames);
    EXPECT_LE(d.Frames(), frames + c.more);
    // Each channel holds its own tone at its level, none of the other's.
    for (int k = 0; k < 2; ++k) {
      const std::vector<std::int16_t> channel = d.Channel16(k);
      // Measuring both tones in both channels tells apart three faults: a lost channel misses its
      // own level, swapped channels miss both checks, and a mix of the two carries too much of the
      // other tone.
      EXPECT_NEAR(ToneLevel(channel, c.rate, ToneFrequency(k)), 0.5, 0.05) << "channel " << k;
      EXPECT_LT(ToneLevel(channel, c.rate, ToneFrequency(1 - k)), 0.02) << "channel " << k;
    }
  }
}

// Follows the same files through ProbeFile into the list entry and its displayed texts, so it
// covers the path from the reader's facts to what a row shows.
TEST_P(FfmpegRead, TheListShowsItsRateChannelsLengthAndBitRate) {
  const ReadCase& c = GetParam();
  const std::string path = Make(Source());
  ASSERT_FALSE(HasFailure());
  SourceEntry entry;
  std::string reason;
  ASSERT_TRUE(ProbeFile(path, entry, reason)) << reason;
  EXPECT_EQ(entry.m_format, FMT_OTHER_AUDIO);
  EXPECT_EQ(entry.m_sampleRate, static_cast<std::uint32_t>(c.rate));
  EXPECT_EQ(entry.m_channelInfo, 2u);
  // The count may be an estimate here, even for a lossless file, so it gets the same 5 percent
  // margin as the reader's length.
  EXPECT_NEAR(entry.m_totalSamples, c.rate, 0.05 * c.rate);
  const RowTexts row = MakeRowTexts(entry);
  EXPECT_EQ(row.length, "00:01");
  EXPECT_EQ(row.channels, "Stereo");
  // Plain PCM says its bit rate exactly; coded audio somewhere above 16 kbps.
  if (std::string(c.codec).rfind("pcm_", 0) == 0) {
    // Integer division drops the fraction: 44100 * 2 * 16 / 1000 gives 1411, and 24 bits give
    // 2116.
    EXPECT_EQ(entry.m_bitRate, c.rate * 2 * c.bits / 1000);
  } else {
    EXPECT_GT(entry.m_bitRate, 16);
  }
}

// Opens the same bytes once by path and once from memory. The memory reader gets the case's file
// name along with the bytes, as there is no path to take an extension from.
TEST_P(FfmpegRead, ReadsTheSameFromMemoryAsFromTheFile) {
  const std::string path = Make(Source());
  ASSERT_FALSE(HasFailure());
  CFfmpegReader fromFile, fromMemory;
  ASSERT_TRUE(fromFile.OpenSource(path));
  // Declared in the test's own scope so the bytes outlive the reading below, whether or not the
  // reader keeps its own copy.
  const std::string bytes = ReadFileBytes(path);
  ASSERT_TRUE(fromMemory.OpenMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                    bytes.size(), GetParam().file));
  EXPECT_EQ(fromMemory.Facts().length, fromFile.Facts().length);
  // Compares the samples of all channels, so a difference in seeking or buffering between the two
  // inputs shows even in a lossy format.
  EXPECT_EQ(ReadAll(fromMemory).channels, ReadAll(fromFile).channels);
}

INSTANTIATE_TEST_SUITE_P(Containers, FfmpegRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Gapless AAC and the first audio stream.

// An M4A without an edit list gives the encoder's priming as audio; an
// iTunSMPB comment (written by TagLib, as iTunes writes it) makes FFmpeg
// skip it and the reader end at the samples the encoder was given.
TEST(FfmpegReaderTest, AnItunSmpbCommentMakesAnAacFileGapless) {
  TempDir dir;
  AvTestSpec spec;
  // Tells the MP4 muxer to leave out the edit list, which would otherwise mark the priming to be
  // skipped and hide what the comment adds.
  spec.muxerOptions = {{"use_editlist", "0"}};
  const std::string path = dir.File("smpb.m4a");
  ASSERT_TRUE(WriteAvTestFile(path, spec));
  CFfmpegReader reader;
  ASSERT_TRUE(reader.OpenSource(path));
  EXPECT_GT(ReadAll(reader).Frames(), kFrames + 1000) << "without it the priming is audio";

  {
    // The inner block closes TagLib's file before the reader opens the path again.
    TagLib::MP4::File file(path.c_str());
    ASSERT_TRUE(file.isValid());
    // Priming 1024 (0x400), padding, 44100 (0xAC44) samples.
    file.tag()->setItem("----:com.apple.iTunes:iTunSMPB",
                        TagLib::MP4::Item(TagLib::StringList(
                            " 00000000 00000400 000003A4 000000000000AC44 00000000 00000000")));
    ASSERT_TRUE(file.save());
  }
  // Reuses the reader that has just read the first version to its end; opening must replace its
  // old length and position.
  ASSERT_TRUE(reader.OpenSource(path));
  EXPECT_TRUE(reader.LengthExact());
  EXPECT_EQ(reader.Facts().length, kFrames);
  const Delivered d = ReadAll(reader);
  ASSERT_EQ(d.Frames(), kFrames);
  // In time with the source: the tone's first rise where the source's is.
  const std::vector<std::int16_t> source = ChannelOf(To16(Tone32(2, kRate, kFrames)), 2, 0);
  // The right number of frames could still start too early or too late. A best lag of 0 shows that
  // the skipped part is the priming and not the start of the tone.
  EXPECT_EQ(BestLag(source, d.Channel16(0), 60), 0);
}

// The file holds a video stream and a cover beside the audio, so taking the first stream of
// whatever kind would fail. The exact frame count also shows that packets of the other streams do
// not end up in the audio.
TEST(FfmpegReaderTest, TheFirstAudioStreamIsReadPastAVideoStream) {
  TempDir dir;
  AvTestSpec spec;
  spec.muxer = "mp4";
  spec.video = true;
  spec.cover = true;
  const std::string path = dir.File("clip.mp4");
  ASSERT_TRUE(WriteAvTestFile(path, spec));
  CFfmpegReader reader;
  const Status opened = reader.OpenSource(path);
  ASSERT_TRUE(opened) << opened.Reason();
  EXPECT_EQ(reader.Facts().rate, kRate);
  const Delivered d = ReadAll(reader);
  EXPECT_EQ(d.last, ReadStatus::kEnd);
  EXPECT_EQ(d.Frames(), kFrames);
}

// Surround keeps its positions, for the mix down every source shares.
TEST(FfmpegReaderTest, SurroundAacKeepsItsChannelPositions) {
  TempDir dir;
  AvTestSpec spec;
  spec.layout = "5.1";
  spec.channels = 6;
  const std::string path = dir.File("six.m4a");
  ASSERT_TRUE(WriteAvTestFile(path, spec));
  CFfmpegReader reader;
  ASSERT_TRUE(reader.OpenSource(path));
  // The WAVE order of 5.1, which FFmpeg uses for its native layouts. No reordering to the order of
  // another format is expected from the reader.
  EXPECT_EQ(reader.Facts().layout.positions,
            (std::vector<P>{P::kFrontLeft, P::kFrontRight, P::kFrontCentre, P::kLowFrequency,
                            P::kBackLeft, P::kBackRight}));
  const Delivered d = ReadAll(reader);
  EXPECT_EQ(d.Frames(), kFrames);
  // Each channel's tone comes in its own buffer.
  for (const int k : {0, 1, 2, 4, 5}) {
    // Buffer 3 is left out of the level check; by the positions above it is the low-frequency
    // channel.
    EXPECT_NEAR(ToneLevel(d.Channel16(k), kRate, ToneFrequency(k)), 0.5, 0.05) << "channel " << k;
  }
}

// ---------------------------------------------------------------------------
// FFmpeg's layouts as positions.

struct LayoutCase {
  // Pairs a layout in the text form FFmpeg parses with the positions expected for it, in channel
  // order.
  const char* name;
  const char* layout;  // FFmpeg's description
  std::vector<P> positions;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class AvLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(AvLayouts, BecomeOurPositions) {
  // Has to start zeroed, as FFmpeg requires of a layout it is about to fill in.
  AVChannelLayout layout{};
  ASSERT_EQ(av_channel_layout_from_string(&layout, GetParam().layout), 0);
  EXPECT_EQ(LayoutOfAv(layout).positions, GetParam().positions);
  // A custom order such as FR+FL+LFE2+WL keeps its channel map in allocated memory, which this
  // call frees.
  av_channel_layout_uninit(&layout);
}

// Several inputs have no exact counterpart: the downmix pair becomes plain left and right, LFE2
// becomes the low-frequency position and WL the left side. A bare count of three gets a default
// order, while the four channels of first-order ambisonics are no speaker positions and stay
// unknown.
INSTANTIATE_TEST_SUITE_P(
    Layouts, AvLayouts,
    ::testing::Values(
        LayoutCase{"Mono", "mono", {P::kFrontCentre}},
        LayoutCase{"Stereo", "stereo", {P::kFrontLeft, P::kFrontRight}},
        LayoutCase{"FivePointOneSide",
                   "5.1(side)",
                   {P::kFrontLeft, P::kFrontRight, P::kFrontCentre, P::kLowFrequency, P::kSideLeft,
                    P::kSideRight}},
        LayoutCase{"SevenPointOneWide",
                   "7.1(wide)",
                   {P::kFrontLeft, P::kFrontRight, P::kFrontCentre, P::kLowFrequency, P::kBackLeft,
                    P::kBackRight, P::kFrontLeftOfCentre, P::kFrontRightOfCentre}},
        LayoutCase{"DownmixPair", "downmix", {P::kFrontLeft, P::kFrontRight}},
        LayoutCase{"CustomOrder",
                   "FR+FL+LFE2+WL",
                   {P::kFrontRight, P::kFrontLeft, P::kLowFrequency, P::kSideLeft}},
        LayoutCase{"UnnamedThree", "3 channels", {P::kFrontLeft, P::kFrontRight, P::kFrontCentre}},
        LayoutCase{
            "Ambisonic", "ambisonic 1", {P::kUnknown, P::kUnknown, P::kUnknown, P::kUnknown}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Files refused when they are opened.

struct RefusedCase {
  const char* name;
  // The name the bytes are stored under. Its extension is the kind the file claims to be, which
  // most of these cases contradict.
  const char* file;
  // Returns the file's contents. As a plain function pointer it takes only lambdas without
  // captures, so the directory is passed in.
  std::string (*make)(const TempDir& dir);
  const char* reason;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// Encodes a file and hands back its bytes, for the cases that store them under a different name or
// cut them first.
std::string MadeFile(const TempDir& dir, const char* name, AvTestSpec spec) {
  const std::string path = dir.File(name);
  EXPECT_TRUE(WriteAvTestFile(path, spec));
  return ReadFileBytes(path);
}

const RefusedCase kRefusedCases[] = {
    {"WavUnderAnotherName", "song.m4a",
     [](const TempDir& dir) {
       EXPECT_TRUE(
           WriteTestWav16(dir.File("x.wav"), 2, kRate, MakePcm(2, kRate, 4000, Signal::kTone)));
       return ReadFileBytes(dir.File("x.wav"));
     },
     "the file holds WAV / WAVE (Waveform Audio) data, not audio of a kind its name says"},
    {"PlaylistNamingALocalFile", "song.m4a",
     [](const TempDir&) {
       // FFmpeg's playlist reader would go on to open the entries listed here, which are local
       // paths. The expected reason shows that the file is turned down for its kind of data.
       return std::string(
           "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\n"
           "file:///etc/passwd\n#EXTINF:10.0,\n/etc/passwd\n#EXT-X-ENDLIST\n");
     },
     "the file holds Apple HTTP Live Streaming data, not audio of a kind its name says"},
    {"ConcatScript", "song.mka",
     [](const TempDir&) { return std::string("ffconcat version 1.0\nfile /etc/passwd\n"); },
     "the file holds Virtual concatenation script data, not audio of a kind its name says"},
    {"Mp3UnderAnotherName", "song.aac",
     [](const TempDir& dir) {
       TestMp3File mp3;
       EXPECT_TRUE(WriteTestMp3(dir.File("x.mp3"), mp3));
       return ReadFileBytes(dir.File("x.mp3"));
     },
     "the file holds MP2/3 (MPEG audio layer 2/3) data, not audio of a kind its name says"},
    {"PictureUnderAnotherName", "cover.m4a", [](const TempDir&) { return TestPng(); },
     "the file holds piped png sequence data, not audio of a kind its name says"},
    {"VideoOnly", "clip.mp4",
     [](const TempDir& dir) {
       AvTestSpec spec;
       spec.muxer = "mp4";
       // Without a codec name the file gets no audio stream, which leaves just the video.
       spec.codec.clear();
       spec.video = true;
       return MadeFile(dir, "x.mp4", spec);
     },
     "the file holds no audio stream"},
    {"M4aCutBeforeItsIndex", "cut.m4a",
     [](const TempDir& dir) {
       // Half the file still starts like an M4A but lacks the index at its end, so opening fails.
       // The cut files further down have their index in front and fail only while being read.
       const std::string whole = MadeFile(dir, "x.m4a", AvTestSpec());
       return whole.substr(0, whole.size() / 2);  // the index comes last
     },
     "damaged file, or not the kind of file its name says"},
    {"Empty", "empty.wv", [](const TempDir&) { return std::string(); }, "the file is empty"},
};

class FfmpegRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(FfmpegRefused, WithItsReason) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  const std::string bytes = c.make(dir);
  // Stops here if a helper inside make failed, as its EXPECT does not end the test and the bytes
  // would be wrong.
  ASSERT_FALSE(HasFailure());
  const std::string path = dir.File(c.file);
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  CFfmpegReader reader;
  const Status opened = reader.OpenSource(path);
  EXPECT_FALSE(opened);
  EXPECT_EQ(opened.Reason(), c.reason);
  // The reader is closed: nothing to read.
  std::uint32_t n = 7;
  // Passing no buffers at all checks that a reader whose opening failed reports its end before
  // touching them. The count starts at 7 so that the reset to 0 is seen.
  EXPECT_EQ(reader.Read(nullptr, n), ReadStatus::kEnd);
  EXPECT_EQ(n, 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, FfmpegRefused, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FfmpegReaderTest, AFolderIsNoFile) {
  TempDir dir;
  CFfmpegReader reader;
  // Opening a folder can succeed at the system level, so it needs a reason of its own; the missing
  // file gives the system's own error text.
  EXPECT_EQ(reader.OpenSource(dir.path()).Reason(), "not a regular file");
  EXPECT_EQ(reader.OpenSource(dir.File("missing.m4a")).Reason(), "No such file or directory");
}

// ---------------------------------------------------------------------------
// Files that open and then fail: the audio ends with kError and the reason,
// never as a short stream.

struct BrokenCase {
  // A file to make and then spoil in the middle. The reason tells the two kinds of damage apart:
  // audio that stops too early, and audio that is there but cannot be decoded.
  const char* name;
  const char* file;
  AvTestSpec spec;
  bool cut;  // cut at the middle; else 600 bytes of garbage there
  const char* reason;
};
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

// Sets the container, codec and muxer options and leaves the rest of AvTestSpec at its defaults,
// which the case tables below rely on for rate and length.
AvTestSpec Spec(const char* muxer, const char* codec,
                std::vector<std::pair<std::string, std::string>> options = {}) {
  AvTestSpec spec;
  spec.muxer = muxer;
  spec.codec = codec;
  spec.muxerOptions = std::move(options);
  return spec;
}

// The faststart option moves an M4A's index ahead of its audio. With the index last, cutting the
// file in half would remove it, and the file would be refused at opening instead of failing in its
// audio.
const BrokenCase kBrokenCases[] = {
    {"M4aCutShort", "cut.m4a", Spec("ipod", "aac", {{"movflags", "+faststart"}}), true,
     "the file ends before its audio does (cut short)"},
    {"M4aDamaged", "bad.m4a", Spec("ipod", "aac", {{"movflags", "+faststart"}}), false,
     "damaged audio data"},
    {"WavPackCutShort", "cut.wv", Spec("wv", "wavpack"), true,
     "the file ends before its audio does (cut short)"},
    {"WavPackDamaged", "bad.wv", Spec("wv", "wavpack"), false, "damaged audio data"},
    {"AiffCutShort", "cut.aiff", Spec("aiff", "pcm_s16be"), true,
     "the file ends before its audio does (cut short)"},
    {"FlacInMatroskaDamaged", "bad.mka", Spec("matroska", "flac"), false, "damaged audio data"},
};

class FfmpegBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(FfmpegBroken, EndsWithAReadErrorAndItsReason) {
  const BrokenCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File(c.file);
  ASSERT_TRUE(WriteAvTestFile(path, c.spec));
  std::string bytes = ReadFileBytes(path);
  if (c.cut) {
    bytes.resize(bytes.size() / 2);
  } else {
    // The pattern depends only on the position, so each run damages the file in the same way. As
    // 37 is odd, it passes through all 256 byte values before it repeats.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 600; ++i)
      bytes[i] = static_cast<char>(i * 37 + 11);
  }
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  CFfmpegReader reader;
  const Status opened = reader.OpenSource(path);
  // Opening has to succeed: the header is intact, and the fault must come to light during reading.
  ASSERT_TRUE(opened) << opened.Reason();
  const Delivered d = ReadAll(reader);
  EXPECT_EQ(d.last, ReadStatus::kError);
  EXPECT_EQ(d.error, c.reason);
  EXPECT_LT(d.Frames(), kFrames);
  // Nothing more after the error.
  std::uint32_t n = 0;
  // Two floats per frame make 8 bytes, enough room for even the widest sample type, so the buffers
  // fit whatever the case delivers.
  std::vector<float> a(AudioReader::kMaxBlock * 2), b(AudioReader::kMaxBlock * 2);
  void* const buffers[2] = {a.data(), b.data()};
  // The error has to persist. If a second call returned kEnd, a caller that reads on would take
  // the broken file for a complete one.
  EXPECT_EQ(reader.Read(buffers, n), ReadStatus::kError);
  EXPECT_EQ(n, 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, FfmpegBroken, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A header that states less than the file holds: the audio is read to the
// end the container holds, as ffmpeg decodes it, never cut at the header.

struct UnderstatedCase {
  const char* name;
  const char* file;
  AvTestSpec spec;
  // Edits the header in place. It returns nothing, so it may use ASSERT, but that leaves just the
  // function itself; the test checks HasFailure afterwards.
  void (*understate)(std::string& bytes);
};
void PrintTo(const UnderstatedCase& c, std::ostream* os) { *os << c.name; }

// Stores the highest byte first: 44100, or 0xAC44, is written as 00 00 AC 44.
void PutBe32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
}
std::uint32_t Be32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  // The cast to an unsigned byte matters where char is signed: 0xAC would otherwise extend to a
  // negative number and set all the higher bits.
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return v;
}

const UnderstatedCase kUnderstatedCases[] = {
    // The COMM chunk's frame count: half the sound data.
    {"AiffFrameCountHalf", "half.aiff", Spec("aiff", "pcm_s16be"),
     [](std::string& bytes) {
       const std::size_t comm = bytes.find("COMM");
       ASSERT_NE(comm, std::string::npos);
       // The frame count follows the chunk's 4-byte name, 4-byte size and 2-byte channel count,
       // hence offset 10. It drops from 44100 to 22050 while the sound data stays whole.
       PutBe32(bytes, comm + 10, Be32(bytes, comm + 10) / 2);
     }},
    // The data size field: a quarter of the data.
    {"AuSizeShort", "short.au", Spec("au", "pcm_s16be"),
     [](std::string& bytes) {
       ASSERT_EQ(bytes.substr(0, 4), ".snd");
       // The size counts bytes: 44100 stereo frames of 16 bits take 176400, and a quarter of that
       // covers 11025 frames.
       PutBe32(bytes, 8, Be32(bytes, 8) / 4);
     }},
    // The first block's total: 0.02 s of the whole second.
    {"WavPackTotalShort", "short.wv", Spec("wv", "wavpack"),
     [](std::string& bytes) {
       ASSERT_EQ(bytes.substr(0, 4), "wvpk");
       bytes[11] = 0;  // the total's high byte
       // WavPack stores its numbers lowest byte first, so 882 is written as 72 03 00 00 in
       // hexadecimal.
       for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<char>(882 >> (8 * i));
     }},
};

class FfmpegUnderstated : public ::testing::TestWithParam<UnderstatedCase> {};

TEST_P(FfmpegUnderstated, ReadsEveryFrameTheContainerHolds) {
  const UnderstatedCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File(c.file);
  AvTestSpec spec = c.spec;
  // Set explicitly, because the delivered samples are compared with these below.
  spec.pcm = Tone32(2, kRate, kFrames);
  ASSERT_TRUE(WriteAvTestFile(path, spec));
  std::string bytes = ReadFileBytes(path);
  c.understate(bytes);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(WriteFileBytes(path, bytes));

  CFfmpegReader reader;
  const Status opened = reader.OpenSource(path);
  ASSERT_TRUE(opened) << opened.Reason();
  // Confirms that the edit took effect and that the listed length follows the header. Reading must
  // then go past that length.
  EXPECT_LT(reader.Facts().length, kFrames) << "the header states less";
  const Delivered d = ReadAll(reader);
  EXPECT_EQ(d.last, ReadStatus::kEnd) << d.error;
  ASSERT_EQ(d.Frames(), kFrames);
  // Channel 0 alone is compared, taken from the even places of the interleaved source.
  for (std::size_t i = 0; i < kFrames; ++i)
    ASSERT_EQ(d.channels[0][i], spec.pcm[2 * i]) << "sample " << i;
  // A second opinion from the ffmpeg program, left out when the helper returns no count.
  if (const auto decoded = FfmpegDecodedSamples(path, 2)) {
    EXPECT_EQ(*decoded, kFrames) << "ffmpeg decodes the whole audio";
  }
}

INSTANTIATE_TEST_SUITE_P(Headers, FfmpegUnderstated, ::testing::ValuesIn(kUnderstatedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What FFmpeg would read whole into memory while it opens a file: Matroska
// attachments are hidden from it (a small cover stays), and a header holding
// more than the limit otherwise is refused with the reason.

constexpr std::size_t kBigAttachment = 70u * 1024 * 1024;

// A FLAC-in-Matroska file with a cover and `blob` attached as `mime`, made
// by ffmpeg; empty when ffmpeg is missing or fails.
std::string MatroskaWithAttachment(const TempDir& dir, const std::string& blob,
                                   const std::string& mime) {
  const std::string ffmpeg = FindProgram("ffmpeg");
  if (ffmpeg.empty()) return std::string();
  EXPECT_TRUE(WriteAvTestFile(dir.File("plain.mka"), Spec("matroska", "flac")));
  EXPECT_TRUE(WriteFileBytes(dir.File("cover.png"), TestPng()));
  EXPECT_TRUE(WriteFileBytes(dir.File("blob.bin"), blob));
  const std::string path = dir.File("attached.mka");
  // The attachments are numbered in the order given, so t:0 is the cover and t:1 the blob with the
  // caller's type. The audio is copied, not encoded again.
  RunProgram(ffmpeg, {"-v", "error", "-y", "-i", dir.File("plain.mka"), "-attach",
                      dir.File("cover.png"), "-attach", dir.File("blob.bin"), "-metadata:s:t:0",
                      "mimetype=image/png", "-metadata:s:t:1", "mimetype=" + mime, "-c", "copy",
                      path});
  // The program's result is not looked at; an output larger than the blob is taken as proof that
  // the attachment went in.
  return ReadFileBytes(path).size() > blob.size() ? path : std::string();
}

TEST(FfmpegReaderTest, MatroskaAttachmentsAreNotReadWhileItsCoverIs) {
  TempDir dir;
  const std::string path =
      MatroskaWithAttachment(dir, std::string(16u * 1024 * 1024, 'x'), "application/octet-stream");
  if (path.empty()) GTEST_SKIP() << "ffmpeg is not installed";
  // Uses the input and demuxer beneath CFfmpegReader directly, because AvInput counts the bytes it
  // has read.
  AvInput input;
  ASSERT_TRUE(input.OpenFile(path));
  AvDemuxer demuxer;
  const Status opened = demuxer.Open(input, "attached.mka");
  ASSERT_TRUE(opened) << opened.Reason();
  // The attachment alone has 16 MiB, so reading it would go far past this bound, while the headers
  // and the small cover fit well within it.
  EXPECT_LT(input.BytesRead(), 4 * 1024 * 1024) << "the attachment is never read";

  CFfmpegReader reader;
  ASSERT_TRUE(reader.OpenSource(path));
  const Delivered d = ReadAll(reader);
  EXPECT_EQ(d.last, ReadStatus::kEnd) << d.error;
  EXPECT_EQ(d.Frames(), kFrames);
  const SourceTag tag = reader.ReadTag();
  ASSERT_TRUE(tag.whole && tag.whole->Picture());
  EXPECT_EQ(tag.whole->Picture()->data.substr(0, 4), "\x89PNG");
}

// Pictures are kept up to a total; past it they are hidden as well.
TEST(FfmpegReaderTest, MatroskaPicturesPastTheKeptTotalAreHidden) {
  TempDir dir;
  // One byte over the limit, so this picture cannot be kept whatever else the file holds.
  const std::string path = MatroskaWithAttachment(
      dir, std::string(MatroskaAttachments::kKeptPictureBytes + 1, 'x'), "image/jpeg");
  if (path.empty()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string bytes = ReadFileBytes(path);
  const auto readAt = [&bytes](std::int64_t offset, void* buffer, std::size_t size) {
    // Shortens a read that would pass the end of the data. The offset itself must not lie beyond
    // the end, or the unsigned difference would wrap.
    const std::size_t n = std::min(size, bytes.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, bytes.data() + offset, n);
    return static_cast<std::int64_t>(n);
  };
  const auto hidden = MatroskaAttachments::Hidden(readAt, static_cast<std::int64_t>(bytes.size()));
  // Fatal, since hidden[0] is used right below.
  ASSERT_EQ(hidden.size(), 1u) << "the big picture only; the cover stays";
  // An AttachedFile element (0x61A7) becomes a Void element (0xEC) of its length.
  const std::size_t at = static_cast<std::size_t>(hidden[0].offset);
  EXPECT_EQ(bytes.substr(at, 2), "\x61\xA7");
  EXPECT_EQ(static_cast<unsigned char>(hidden[0].bytes[0]), 0xECu);
  // As long as the element's header: its 2-byte ID and its size's bytes.
  const auto sizeByte = static_cast<unsigned char>(bytes[at + 2]);
  // The number of leading zero bits in the first size byte tells how many bytes the size takes. A
  // first byte of 0x10 has three, so the loop stops at 4 and the header is 2 + 4 = 6 bytes long.
  std::size_t sizeBytes = 1;
  while (sizeBytes < 8 && !(sizeByte & (0x80 >> (sizeBytes - 1)))) ++sizeBytes;
  EXPECT_EQ(hidden[0].bytes.size(), 2 + sizeBytes);

  CFfmpegReader reader;
  ASSERT_TRUE(reader.OpenSource(path));
  // Replacing the header with one of equal length leaves all later offsets unchanged, so the audio
  // still reads in full.
  EXPECT_EQ(ReadAll(reader).Frames(), kFrames);
  const SourceTag tag = reader.ReadTag();
  ASSERT_TRUE(tag.whole && tag.whole->Picture());
  EXPECT_EQ(tag.whole->Picture()->data.substr(0, 4), "\x89PNG") << "the cover, not the big one";
}

// An MP4 cover FFmpeg would read whole: refused with the reason.
TEST(FfmpegReaderTest, AHeaderPastTheLimitIsRefusedWithTheReason) {
  TempDir dir;
  const std::string path = dir.File("cover.m4a");
  ASSERT_TRUE(WriteAvTestFile(path, AvTestSpec()));
  {
    TagLib::MP4::File file(path.c_str());
    ASSERT_TRUE(file.isValid());
    TagLib::MP4::CoverArtList covers;
    // 70 MiB of filler is enough to pass the 64 MB limit named in the reason; it need not be a
    // real picture, as the file is to be refused before the cover is used.
    covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::PNG,
                                        TagLib::ByteVector(kBigAttachment, 'x')));
    file.tag()->setItem("covr", TagLib::MP4::Item(covers));
    ASSERT_TRUE(file.save());
  }
  CFfmpegReader reader;
  const Status opened = reader.OpenSource(path);
  EXPECT_FALSE(opened);
  EXPECT_EQ(opened.Reason(),
            "the file holds more than 64 MB of pictures, attachments or other data before its "
            "audio");
}

// ---------------------------------------------------------------------------
// Tags.

struct TagCase {
  // A tagged file in one container. The expected fields are the same for each case, so cover is
  // the one expectation that varies.
  const char* name;
  const char* file;
  AvTestSpec spec;
  bool cover;  // the container keeps the cover FFmpeg's muxer writes
};
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

// Builds on Spec and adds the same ten fields to each case, under FFmpeg's own names. Track and
// disc are given as number and total in one value, to be split by the reader.
AvTestSpec Tagged(const char* muxer, const char* codec, bool cover,
                  std::vector<std::pair<std::string, std::string>> options = {}) {
  AvTestSpec spec = Spec(muxer, codec, std::move(options));
  spec.cover = cover;
  spec.metadata = {{"title", "Grey Morning"}, {"artist", "Ann Example"},
                   {"album", "Weather"},      {"album_artist", "Various"},
                   {"date", "2021"},          {"genre", "Folk"},
                   {"track", "3/12"},         {"disc", "1/2"},
                   {"composer", "C. Writer"}, {"comment", "recorded live"}};
  return spec;
}

// The AIFF muxer writes an ID3v2 tag only when asked to by its option; without it the fields and
// cover would be missing from the file.
const TagCase kTagCases[] = {
    {"Mp4", "tagged.m4a", Tagged("ipod", "aac", true), true},
    {"Matroska", "tagged.mka", Tagged("matroska", "flac", true), true},
    {"AiffId3", "tagged.aiff", Tagged("aiff", "pcm_s16be", true, {{"write_id3v2", "1"}}), true},
    {"Asf", "tagged.wma", Tagged("asf", "wmav2", false), false},
    {"WavPackApe", "tagged.wv", Tagged("wv", "wavpack", false), false},
};

class FfmpegTags : public ::testing::TestWithParam<TagCase> {};

TEST_P(FfmpegTags, TheContainersFieldsAndCoverBecomeTheTagSet) {
  const TagCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File(c.file);
  std::string error;
  ASSERT_TRUE(WriteAvTestFile(path, c.spec, &error)) << error;
  CFfmpegReader reader;
  ASSERT_TRUE(reader.OpenSource(path));
  const SourceTag tag = reader.ReadTag();
  ASSERT_TRUE(tag.whole);
  // The container's fields arrive as one complete set, so the two other slots of the source tag
  // must stay empty.
  EXPECT_FALSE(tag.seven);
  EXPECT_FALSE(tag.id3v1);
  const TagSet& t = *tag.whole;
  EXPECT_EQ(t.First("TITLE"), "Grey Morning");
  EXPECT_EQ(t.First("ARTIST"), "Ann Example");
  EXPECT_EQ(t.First("ALBUM"), "Weather");
  EXPECT_EQ(t.First("ALBUMARTIST"), "Various");
  EXPECT_EQ(t.First("DATE"), "2021");
  EXPECT_EQ(t.First("GENRE"), "Folk");
  // The single value 3/12 written by Tagged comes back as two fields, and the disc's 1/2 likewise.
  EXPECT_EQ(t.First("TRACKNUMBER"), "3");
  EXPECT_EQ(t.First("TRACKTOTAL"), "12");
  EXPECT_EQ(t.First("DISCNUMBER"), "1");
  EXPECT_EQ(t.First("DISCTOTAL"), "2");
  EXPECT_EQ(t.First("COMPOSER"), "C. Writer");
  EXPECT_EQ(t.First("COMMENT"), "recorded live");
  // Muxers add entries of their own, such as the encoder's name or the MP4 brands. They describe
  // the file, not the music, and must not be passed on as tags.
  for (const TagSet::Field& f : t.Fields()) {
    EXPECT_TRUE(f.key != "ENCODER" && f.key != "MAJOR_BRAND" && f.key != "COMPATIBLE_BRANDS")
        << f.key << " is no tag field";
  }
  // Checked in both directions: a missing cover fails, and so does a picture in a container that
  // was given none. Being fatal, it also guards the access below.
  ASSERT_EQ(t.Picture().has_value(), c.cover);
  if (c.cover) {
    EXPECT_EQ(t.Picture()->mime, "image/png");
    EXPECT_EQ(t.Picture()->type, kFrontCover);
    EXPECT_EQ(t.Picture()->data.substr(0, 4), "\x89PNG");
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, FfmpegTags, ::testing::ValuesIn(kTagCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FfmpegReaderTest, AFileWithoutTagsHasNone) {
  TempDir dir;
  ASSERT_TRUE(WriteAvTestFile(dir.File("plain.wv"), Spec("wv", "wavpack")));
  CFfmpegReader reader;
  ASSERT_TRUE(reader.OpenSource(dir.File("plain.wv")));
  // The muxer may still have written entries of its own; with no real field left, the reader must
  // give no set at all instead of an empty one.
  EXPECT_FALSE(reader.ReadTag().whole);
}

}  // namespace
}  // namespace tarnwick
