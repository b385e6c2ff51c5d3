// Samples wider than 16 bits: a 24-bit or float WAV reaches a 24-bit or
// float WAV target whole, every sample bit for bit (the source's rate and
// channels, manual settings); to a 16-bit target it comes rounded exactly as
// the reader's 16-bit delivery has always rounded it.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/wav_reader.h"
#include "platform/files.h"
#include "support/pair_pipelines.h"
#include "support/riff_maker.h"
#include "support/temp_dir.h"
#include "support/test_row.h"

namespace tarnwick {
namespace {

using namespace test;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrames = 5000;

struct WideCase {
  const char* name;
  int channels;
  int bits;    // 24 or 32 (float)
};

// Interleaved sample bytes: 24-bit integers over the whole range, or floats
// with some beyond full scale and some tiny ones, from a fixed seed.
std::string WideData(const WideCase& c) {
  std::mt19937 random(7);
  std::string data;
  for (std::size_t i = 0; i < kFrames * static_cast<std::size_t>(c.channels); ++i) {
    if (c.bits == 24) {
      const std::uint32_t v = random() & 0xFFFFFF;
      data += std::string{char(v), char(v >> 8), char(v >> 16)};
    } else {
      float f = std::uniform_real_distribution<float>(-1.2f, 1.2f)(random);
      if (i % 97 == 0) f = 1e-30f;
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      data += Le32(bits);
    }
  }
  return data;
}

std::string WideWav(const WideCase& c, const std::string& data) {
  const unsigned tag = c.bits == 32 ? 3 : 1;
  const unsigned align = static_cast<unsigned>(c.channels * c.bits / 8);
  const std::string fmt = Le16(tag) + Le16(static_cast<unsigned>(c.channels)) + Le32(kRate) +
                          Le32(kRate * align) + Le16(align) + Le16(static_cast<unsigned>(c.bits));
  return Riff(Chunk("fmt ", fmt) + Chunk("data", data));
}

// The bytes of the data chunk of a plain RIFF file.
std::string DataChunk(const std::string& file) {
  std::size_t at = 12;
  while (at + 8 <= file.size()) {
    std::uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(file[at + 4 + i]);
    if (file.compare(at, 4, "data") == 0) return file.substr(at + 8, size);
    at += 8 + size + (size & 1);
  }
  return {};
}

class WideSamples : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideSamples, ReachAWideTargetBitForBit) {
  const WideCase& c = GetParam();
  TempDir dir;
  const std::string data = WideData(c);
  ASSERT_TRUE(WriteFileBytes(dir.File("in.wav"), WideWav(c, data)));
  ConvOptions options;
  options.ConvertAllPairs = 1;
  options.AutoDestWAVEncodingParam = 0;
  options.WAVSampleRate = kRate;
  options.WAVChannelNum = c.channels;
  options.WAVBitsPerSample = c.bits;
  TestRow row;
  ASSERT_TRUE(ConvertWavToWav(dir.File("in.wav"), dir.File("out.wav"), options, row))
      << row.control.Reason();
  const std::string out = ReadFileBytes(dir.File("out.wav"));
  EXPECT_TRUE(DataChunk(out) == data) << "every sample as the source's";
  EXPECT_EQ(out.size(), c.bits == 24 ? 68 + data.size() : 58 + data.size())
      << "the extensible record of 24 bits; the float record and the fact chunk";
}

TEST_P(WideSamples, ReachA16BitTargetAsTheReaderRoundsThem) {
  const WideCase& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.File("in.wav"), WideWav(c, WideData(c))));
  // What the reader's 16-bit delivery gives, interleaved.
  CWavReader reader;
  ASSERT_TRUE(reader.Open(dir.File("in.wav")) && reader.SelectDecoder());
  std::vector<std::int16_t> planes(2 * CWavReader::kMaxBlock);
  void* const buffers[2] = {planes.data(), planes.data() + CWavReader::kMaxBlock};
  std::string expected;
  for (std::uint32_t n = 0; reader.ReadBlock(buffers, n) == ReadStatus::kData || n > 0;) {
    for (std::uint32_t i = 0; i < n; ++i) {
      for (int k = 0; k < c.channels; ++k)
        expected += Le16(static_cast<std::uint16_t>(planes[k * CWavReader::kMaxBlock + i]));
    }
    if (n == 0) break;
  }
  ASSERT_EQ(expected.size(), kFrames * 2 * static_cast<std::size_t>(c.channels));

  ConvOptions options;
  options.ConvertAllPairs = 1;  // automatic mode: 16 bits, the source's rate and channels
  TestRow row;
  ASSERT_TRUE(ConvertWavToWav(dir.File("in.wav"), dir.File("out.wav"), options, row))
      << row.control.Reason();
  EXPECT_EQ(DataChunk(ReadFileBytes(dir.File("out.wav"))), expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, WideSamples,
                         ::testing::Values(WideCase{"Int24Stereo", 2, 24},
                                           WideCase{"Int24Mono", 1, 24},
                                           WideCase{"FloatStereo", 2, 32},
                                           WideCase{"FloatMono", 1, 32}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick
