// The length a row lists is the length its reader converts: in 64 bits past
// 2^32 samples (FLAC, FFmpeg), without an impossible last Opus granule
// position, and counted where FFmpeg only estimates it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/file_list.h"
#include "engine/format_registry.h"
#include "formats/ffmpeg_reader.h"
#include "support/audio_maker.h"
#include "support/av_maker.h"
#include "support/flac_maker.h"
#include "support/opus_maker.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using namespace test;

// Samples per channel the reader of `path`'s format delivers to its end.
std::uint64_t ConvertedSamples(const std::string& path) {
  const FormatRow* format = FormatOfPath(path);
  if (!format) return 0;
  const std::unique_ptr<AudioReader> reader = format->makeReader();
  if (!reader->OpenSource(path)) return 0;
  const StreamFacts& facts = reader->Facts();
  std::vector<std::vector<std::uint8_t>> buffers(
      static_cast<std::size_t>(facts.bufferChannels),
      std::vector<std::uint8_t>(AudioReader::kMaxBlock * BytesPerSample(facts.sample.type)));
  std::vector<void*> pointers;
  for (auto& b : buffers) pointers.push_back(b.data());
  std::uint64_t samples = 0;
  for (;;) {
    std::uint32_t n = 0;
    const ReadStatus status = reader->Read(pointers.data(), n);
    samples += n;
    if (status != ReadStatus::kData) {
      EXPECT_EQ(status, ReadStatus::kEnd) << reader->ReadError();
      return samples;
    }
  }
}

SourceEntry Listed(const std::string& path) {
  SourceEntry entry;
  std::string reason;
  EXPECT_TRUE(ProbeFile(path, entry, reason)) << reason;
  return entry;
}

// ---------------------------------------------------------------------------
// Lengths past 2^32 samples, as the files state them.

struct LongCase {
  const char* name;
  const char* file;
  std::string (*make)(const TempDir& dir);
  std::uint64_t samples;  // what the file states
  const char* length;     // the row's text
};
void PrintTo(const LongCase& c, std::ostream* os) { *os << c.name; }

constexpr std::uint64_t kFlacSamples = 28ull * 3600 * 192000;  // 28 hours at 192 kHz
constexpr double kMatroskaMs = 30.0 * 3600 * 1000;  // 30 hours

const LongCase kLongCases[] = {
    {"FlacStreamInfo", "long.flac",
     [](const TempDir&) {
       TestFlacSpec spec;
       spec.rate = 192000;
       std::string bytes = MakeTestFlac(spec);
       // STREAMINFO's 36-bit total: the low nibble of byte 21, bytes 22 to 25.
       bytes[21] = static_cast<char>((bytes[21] & 0xF0) | (kFlacSamples >> 32));
       for (int i = 0; i < 4; ++i) bytes[22 + i] = static_cast<char>(kFlacSamples >> (24 - 8 * i));
       return bytes;
     },
     kFlacSamples, "1680:00"},
    {"MatroskaDuration", "long.mka",
     [](const TempDir& dir) {
       AvTestSpec spec;
       spec.muxer = "matroska";
       spec.codec = "flac";
       EXPECT_TRUE(WriteAvTestFile(dir.File("x.mka"), spec));
       std::string bytes = ReadFileBytes(dir.File("x.mka"));
       const std::size_t duration = bytes.find("\x44\x89\x88");  // Duration, 8-byte float
       EXPECT_NE(duration, std::string::npos);
       std::uint64_t bits = 0;
       std::memcpy(&bits, &kMatroskaMs, sizeof bits);
       for (int i = 0; i < 8; ++i) bytes[duration + 3 + i] = static_cast<char>(bits >> (56 - 8 * i));
       return bytes;
     },
     30ull * 3600 * 44100, "1800:00"},
};

class LongLength : public ::testing::TestWithParam<LongCase> {};

TEST_P(LongLength, IsListedInSixtyFourBits) {
  const LongCase& c = GetParam();
  TempDir dir;
  const std::string bytes = c.make(dir);
  ASSERT_FALSE(HasFailure());
  const std::string path = dir.File(c.file);
  ASSERT_TRUE(WriteFileBytes(path, bytes));

  const FormatRow* format = FormatOfPath(path);
  ASSERT_NE(format, nullptr);
  const std::unique_ptr<AudioReader> reader = format->makeReader();
  ASSERT_TRUE(reader->OpenSource(path));
  const std::uint64_t converted = reader->Facts().length;
  EXPECT_GT(converted, std::uint64_t{UINT32_MAX});
  if (c.samples != 0) {
    EXPECT_EQ(converted, c.samples);
  }

  SourceEntry entry = Listed(path);
  EXPECT_EQ(entry.m_totalSamples, converted);
  if (c.length) {
    EXPECT_EQ(MakeRowTexts(entry).length, c.length);
  }
}

INSTANTIATE_TEST_SUITE_P(Probes, LongLength, ::testing::ValuesIn(kLongCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A hostile Opus file lists what its conversion gives.

std::string OpusBytes(double seconds, int serial) {
  TestOpusSpec spec;
  spec.frames = static_cast<std::size_t>(seconds * 48000);
  std::string bytes;
  EXPECT_TRUE(EncodeTestOpus(spec, serial, bytes));
  return bytes;
}

// The last page states a granule position of 2^62: taken as none, the
// length is what the packets hold, as libopusfile decodes them.
TEST(ProbeLengthTest, AnImpossibleLastGranuleIsTakenAsNone) {
  TempDir dir;
  std::string bytes = OpusBytes(3, 9);
  const std::size_t last = bytes.rfind("OggS");
  ASSERT_NE(last, std::string::npos);
  std::string page = bytes.substr(last);
  const std::uint64_t granule = std::uint64_t{1} << 62;
  for (int i = 0; i < 8; ++i) page[6 + i] = static_cast<char>(granule >> (8 * i));
  FixOggChecksum(page);
  bytes.replace(last, page.size(), page);
  const std::string path = dir.File("far.opus");
  ASSERT_TRUE(WriteFileBytes(path, bytes));

  const std::uint64_t converted = ConvertedSamples(path);
  EXPECT_NEAR(static_cast<double>(converted), 3.0 * 48000, 960 * 2);
  DecodedOpus reference;
  if (DecodeOpusFile(path, reference)) {
    EXPECT_EQ(reference.Frames(), converted);
  }
  SourceEntry entry = Listed(path);
  EXPECT_EQ(entry.m_totalSamples, converted);
  EXPECT_EQ(MakeRowTexts(entry).length, "00:03");
}

// ---------------------------------------------------------------------------
// FFmpeg's estimate from the bit rate: a raw AAC stream that is quiet for
// its first seconds (few bytes) and loud after (many) lists what decodes.
TEST(ProbeLengthTest, AnEstimatedLengthIsCountedAsItDecodes) {
  TempDir dir;
  constexpr int kRate = 44100;
  std::vector<std::int32_t> pcm(static_cast<std::size_t>(kRate) * 12 * 2, 0);
  const std::vector<std::int16_t> noise = MakePcm(2, kRate, kRate * 6, Signal::kNoise);
  for (std::size_t i = 0; i < noise.size(); ++i)
    pcm[static_cast<std::size_t>(kRate) * 6 * 2 + i] = std::int32_t{noise[i]} * 65536;
  AvTestSpec spec;
  spec.muxer = "adts";
  spec.pcm = pcm;
  const std::string path = dir.File("quiet_then_loud.aac");
  ASSERT_TRUE(WriteAvTestFile(path, spec));

  CFfmpegReader reader;
  ASSERT_TRUE(reader.OpenSource(path));
  EXPECT_TRUE(reader.LengthEstimated());
  const std::uint64_t estimate = reader.Facts().length;
  const std::uint64_t converted = ConvertedSamples(path);
  EXPECT_NEAR(static_cast<double>(converted), 12.0 * kRate, 2048 + 1024);
  EXPECT_GT(std::abs(static_cast<double>(estimate) - static_cast<double>(converted)), kRate)
      << "the estimate is more than a second off";
  SourceEntry entry = Listed(path);
  EXPECT_EQ(entry.m_totalSamples, converted);
  EXPECT_EQ(MakeRowTexts(entry).length, "00:12");
}

}  // namespace
}  // namespace tarnwick
