// The FFmpeg-backed reader on files made by the command-line encoders
// (ffmpeg, mpcenc, wavpack) as users have them: AAC in M4A and Musepack at
// the exact length the file states, in time with the format's own decoder;
// cut and damaged Matroska, WebM, TTA and Musepack files end with an error;
// an 8-bit WavPack keeps its depth; a hybrid WavPack beside its correction
// file is refused at its first read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/ffmpeg_reader.h"
#include "platform/files.h"
#include "support/audio_maker.h"
#include "support/decoder_tools.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using namespace test;

// Every sample a reader delivers of channel 0, as 16-bit values (floats
// scaled and rounded), and how it ended.
struct Read {
  std::vector<std::int16_t> first;
  std::uint64_t frames = 0;
  ReadStatus last = ReadStatus::kData;
  std::string error;
};

Read ReadAll(CFfmpegReader& reader) {
  const StreamFacts& facts = reader.Facts();
  const std::size_t width = BytesPerSample(facts.sample.type);
  std::vector<std::vector<std::uint8_t>> buffers(
      static_cast<std::size_t>(facts.bufferChannels),
      std::vector<std::uint8_t>(AudioReader::kMaxBlock * width));
  std::vector<void*> pointers;
  for (auto& b : buffers) pointers.push_back(b.data());
  Read r;
  for (int blocks = 0; blocks < 1000000 && r.last == ReadStatus::kData; ++blocks) {
    std::uint32_t n = 0;
    r.last = reader.Read(pointers.data(), n);
    r.frames += n;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint8_t* p = buffers[0].data() + i * width;
      if (facts.sample.type == SampleType::kF32) {
        const float v = *reinterpret_cast<const float*>(p) * 32768.0f;
        r.first.push_back(static_cast<std::int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v));
      } else if (facts.sample.type == SampleType::kS16) {
        r.first.push_back(*reinterpret_cast<const std::int16_t*>(p));
      }
    }
  }
  r.error = reader.ReadError();
  return r;
}

// Channel 0 of the 16-bit data chunk of a WAV file of `channels`.
std::vector<std::int16_t> FirstChannelOfWav(const std::string& bytes, int channels) {
  std::vector<std::int16_t> samples;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size =
        static_cast<std::uint8_t>(bytes[at + 4]) | static_cast<std::uint8_t>(bytes[at + 5]) << 8 |
        static_cast<std::uint8_t>(bytes[at + 6]) << 16 |
        static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 7])) << 24;
    if (bytes.compare(at, 4, "data") == 0) {
      const std::size_t step = 2 * static_cast<std::size_t>(channels);
      for (std::size_t i = at + 8; i + step <= std::min(bytes.size(), at + 8 + size); i += step)
        samples.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                    static_cast<std::uint8_t>(bytes[i + 1]) << 8));
      break;
    }
    at += 8 + size + (size & 1);
  }
  return samples;
}

// A WAV of `frames` noise samples at `rate` (16-bit, or 8-bit unsigned).
std::string SourceWav(const TempDir& dir, int rate, std::size_t frames, int channels = 2,
                      bool eightBit = false) {
  const std::string path = dir.File(eightBit ? "source8.wav" : "source.wav");
  const std::string noise = "anoisesrc=r=" + std::to_string(rate) + ":a=0.3:seed=9";
  EXPECT_TRUE(RunTool(
      "ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", noise, "-af",
                 "atrim=end_sample=" + std::to_string(frames), "-ac", std::to_string(channels),
                 "-c:a", eightBit ? "pcm_u8" : "pcm_s16le", path}));
  return path;
}

std::string WithFfmpeg(const TempDir& dir, const std::string& source, const std::string& name,
                       const std::vector<std::string>& codec) {
  std::vector<std::string> args = {"-v", "error", "-y", "-i", source};
  args.insert(args.end(), codec.begin(), codec.end());
  args.push_back(dir.File(name));
  EXPECT_TRUE(RunTool("ffmpeg", args));
  return dir.File(name);
}

std::string WithMpcenc(const TempDir& dir, const std::string& source, const std::string& name) {
  EXPECT_TRUE(RunTool("mpcenc", {"--silent", "--overwrite", source, dir.File(name)}));
  return dir.File(name);
}

// ---------------------------------------------------------------------------
// Exact lengths.

struct LengthCase {
  const char* name;
  int rate;
  std::size_t frames;
  bool musepack;  // else AAC in M4A by ffmpeg, whose edit list is in milliseconds
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class EncoderLength : public ::testing::TestWithParam<LengthCase> {};

// The length listed and delivered is the source's, not the edit list's
// millisecond (one AAC frame at 96 kHz: 11 ms, more than the file holds),
// nor FFmpeg's estimate of a Musepack file, nor its frames of 1,152.
TEST_P(EncoderLength, IsTheSourcesAndPlaysInTime) {
  const LengthCase& c = GetParam();
  TempDir dir;
  const std::string wav = SourceWav(dir, c.rate, c.frames);
  const std::string path = c.musepack ? WithMpcenc(dir, wav, "song.mpc")
                                      : WithFfmpeg(dir, wav, "song.m4a", {"-c:a", "aac"});
  ASSERT_FALSE(HasFailure());
  CFfmpegReader reader;
  const Status opened = reader.OpenSource(path);
  ASSERT_TRUE(opened) << opened.Reason();
  EXPECT_TRUE(reader.LengthExact());
  EXPECT_EQ(reader.Facts().length, c.frames);
  const Read r = ReadAll(reader);
  EXPECT_EQ(r.last, ReadStatus::kEnd) << r.error;
  EXPECT_EQ(r.frames, c.frames);
  if (!c.musepack) return;
  // mpcdec, the format's own decoder, gives the same samples at no offset.
  const std::string decoded = dir.File("mpcdec.wav");
  ASSERT_TRUE(RunTool("mpcdec", {path, decoded}));
  const std::vector<std::int16_t> reference = FirstChannelOfWav(ReadFileBytes(decoded), 2);
  ASSERT_EQ(reference.size(), r.first.size());
  int worst = 0;
  for (std::size_t i = 0; i < reference.size(); ++i)
    worst = std::max(worst, std::abs(reference[i] - r.first[i]));
  EXPECT_LE(worst, 4);
}

const LengthCase kLengthCases[] = {
    {"AacOneFrameAt96kHz", 96000, 1024, false},
    {"AacOfOneFrameRoundedDown", 44100, 1024, false},
    {"AacOfAHundredSamples", 44100, 100, false},
    {"AacNotWholeMilliseconds", 44100, 88213, false},
    {"MusepackOfThreeSeconds", 44100, 3 * 44100, true},
    {"MusepackOddLength", 48000, 70001, true},
};
INSTANTIATE_TEST_SUITE_P(Files, EncoderLength, ::testing::ValuesIn(kLengthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Cut and damaged files: the audio ends with an error, never as a short
// stream that converts.

enum class Damage {
  kCut,    // at 60 %
  kNoise,  // 4 KiB overwritten at 55 %
  kZeros,
};

struct BrokenCase {
  const char* name;
  const char* file;
  std::vector<std::string> codec;  // ffmpeg's; empty: mpcenc
  Damage damage;
  const char* reason;
};
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class EncoderBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(EncoderBroken, EndsWithAReadErrorAndItsReason) {
  const BrokenCase& c = GetParam();
  TempDir dir;
  const std::string wav = SourceWav(dir, 44100, 5 * 44100);
  const std::string path =
      c.codec.empty() ? WithMpcenc(dir, wav, c.file) : WithFfmpeg(dir, wav, c.file, c.codec);
  ASSERT_FALSE(HasFailure());
  std::string bytes = ReadFileBytes(path);
  if (c.damage == Damage::kCut) {
    bytes.resize(bytes.size() * 6 / 10);
  } else {
    std::uint32_t x = 12345;
    for (std::size_t i = bytes.size() * 55 / 100, n = 0; n < 4096; ++i, ++n) {
      x = x * 1103515245u + 12345u;
      bytes[i] = c.damage == Damage::kNoise ? static_cast<char>(x >> 24) : '\0';
    }
  }
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  CFfmpegReader reader;
  const Status opened = reader.OpenSource(path);
  ASSERT_TRUE(opened) << opened.Reason();
  const Read r = ReadAll(reader);
  EXPECT_EQ(r.last, ReadStatus::kError);
  EXPECT_EQ(r.error, c.reason);
  EXPECT_LT(r.frames, 5u * 44100);
}

const BrokenCase kBrokenCases[] = {
    {"FlacInMatroskaCut",
     "cut.mka",
     {"-c:a", "flac"},
     Damage::kCut,
     "the file ends before its audio does (cut short)"},
    {"VorbisInWebmCut",
     "cut.webm",
     {"-c:a", "libvorbis"},
     Damage::kCut,
     "the file ends before its audio does (cut short)"},
    {"TtaDamaged", "bad.tta", {"-c:a", "tta"}, Damage::kNoise, "damaged audio data"},
    // Every packet comes, and the decoder stops early inside one.
    {"MusepackDamaged", "bad.mpc", {}, Damage::kZeros, "damaged audio data"},
};
INSTANTIATE_TEST_SUITE_P(Files, EncoderBroken, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// WavPack.

TEST(EncoderFilesTest, AnEightBitWavPackKeepsItsDepth) {
  TempDir dir;
  const std::string wav = SourceWav(dir, 44100, 20000, 2, true);
  ASSERT_TRUE(RunTool("wavpack", {"-q", "-y", wav, "-o", dir.File("eight.wv")}));
  CFfmpegReader reader;
  ASSERT_TRUE(reader.OpenSource(dir.File("eight.wv")));
  EXPECT_EQ(reader.Facts().sample, (SampleFormat{SampleType::kS16, 8}));
  // The source's bytes in the upper 8 bits.
  const std::string bytes = ReadFileBytes(wav);
  const std::size_t data = bytes.find("data") + 8;
  const Read r = ReadAll(reader);
  ASSERT_EQ(r.frames, 20000u);
  for (std::size_t i = 0; i < r.first.size(); ++i)
    ASSERT_EQ(r.first[i], (static_cast<std::uint8_t>(bytes[data + 2 * i]) - 128) * 256) << i;
}

// FFmpeg reads a hybrid file's lossy part alone: beside its correction file
// the file is listed and refused at its first read, with the way out.
TEST(EncoderFilesTest, AHybridWavPackBesideItsCorrectionFileIsRefused) {
  TempDir dir;
  const std::string wav = SourceWav(dir, 44100, 44100);
  ASSERT_TRUE(RunTool("wavpack", {"-q", "-y", "-b128", "-c", wav, "-o", dir.File("hybrid.wv")}));
  ASSERT_TRUE(FileExists(dir.File("hybrid.wvc")));
  CFfmpegReader reader;
  const Status opened = reader.OpenSource(dir.File("hybrid.wv"));
  ASSERT_TRUE(opened) << opened.Reason();
  EXPECT_EQ(reader.Facts().length, 44100u);
  Read r = ReadAll(reader);
  EXPECT_EQ(r.last, ReadStatus::kError);
  EXPECT_EQ(r.frames, 0u);
  EXPECT_EQ(r.error,
            "its WavPack correction file (.wvc) cannot be read, so the audio would not be "
            "lossless; move the .wvc file aside to convert the lossy part alone");
  // Alone, its lossy part is all there is, and converts.
  ASSERT_EQ(std::remove(dir.File("hybrid.wvc").c_str()), 0);
  ASSERT_TRUE(reader.OpenSource(dir.File("hybrid.wv")));
  r = ReadAll(reader);
  EXPECT_EQ(r.last, ReadStatus::kEnd) << r.error;
  EXPECT_EQ(r.frames, 44100u);
}

}  // namespace
}  // namespace tarnwick
