#include "formats/wav_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "formats/ima_adpcm_decoder.h"
#include "formats/mp3_reader.h"
#include "support/mp3_maker.h"
#include "support/riff_maker.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::Chunk;
using test::Le16;
using test::Le32;
using test::Le64;
using test::ReadFileBytes;
using test::Riff;
using test::TempDir;
using test::WriteFileBytes;

std::int16_t ReadS16Le(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }
std::uint32_t ReadU32Le(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

// The reader's buffers for a one- or two-channel stream.
std::array<void*, 2> Pair(void* left, void* right) { return {left, right}; }

// ---------------------------------------------------------------------------
// Building WAV files byte by byte.

// A chunk header declaring `size`, whatever follows.
std::string ChunkHeader(const std::string& id, std::uint32_t size) { return id + Le32(size); }

// The 16-byte format record.
std::string Record(unsigned tag, unsigned channels, std::uint32_t rate, unsigned blockAlign,
                   unsigned bits) {
  return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * blockAlign) + Le16(blockAlign) +
         Le16(bits);
}
std::string PcmFmt(unsigned channels, unsigned bits, unsigned tag = 1, std::uint32_t rate = 8000) {
  return Chunk("fmt ", Record(tag, channels, rate, channels * bits / 8, bits));
}
std::string ImaFmt(unsigned channels, unsigned blockAlign, unsigned samplesPerBlock,
                   unsigned extraSize = 2) {
  return Chunk("fmt ", Record(0x11, channels, 8000, blockAlign, 4) + Le16(extraSize) +
                           Le16(samplesPerBlock));
}
const int kStandardCoefs[7][2] = {{256, 0}, {512, -256}, {0, 0},   {192, 64},
                                  {240, 0}, {460, -208}, {392, -232}};
std::string MsFmt(unsigned channels, unsigned blockAlign, unsigned samplesPerBlock,
                  unsigned coefCount = 7, unsigned coefsPresent = 7) {
  std::string ext = Le16(samplesPerBlock) + Le16(coefCount);
  for (unsigned i = 0; i < coefsPresent; ++i)
    ext += Le16(static_cast<std::uint16_t>(kStandardCoefs[i % 7][0])) +
           Le16(static_cast<std::uint16_t>(kStandardCoefs[i % 7][1]));
  return Chunk("fmt ", Record(2, channels, 8000, blockAlign, 4) +
                           Le16(static_cast<unsigned>(ext.size())) + ext);
}
std::string GsmFmt(unsigned channels = 1, unsigned blockAlign = 65, unsigned samplesPerBlock = 320) {
  return Chunk("fmt ", Record(0x31, channels, 8000, blockAlign, 0) + Le16(2) +
                           Le16(samplesPerBlock));
}

std::string Samples16(const std::vector<std::int16_t>& s) {
  std::string out;
  for (auto v : s) out += Le16(static_cast<std::uint16_t>(v));
  return out;
}

std::string RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

// ---------------------------------------------------------------------------
// Reading a whole stream.

struct Decoded {
  std::vector<std::int32_t> left, right;  // 16-bit or unsigned 8-bit values
  std::vector<std::vector<std::int32_t>> channels;  // every delivered channel
  std::vector<std::uint32_t> counts;      // frames of every call that delivered some
  bool ended = false;                     // kEnd was seen
  bool failed = false;                    // kError was seen
};

// Reads until a call delivers nothing; bounded so a reader that never ends
// fails the test instead of hanging it.
Decoded ReadAll(CWavReader& reader) {
  Decoded d;
  const std::size_t delivered = std::max<std::size_t>(reader.m_channels, 1);
  std::vector<std::vector<std::uint8_t>> buffers(
      delivered, std::vector<std::uint8_t>(CWavReader::kMaxBlock * 2));
  std::vector<void*> pointers;
  for (auto& buffer : buffers) pointers.push_back(buffer.data());
  d.channels.resize(delivered);
  const bool eight = reader.m_bitsPerSample == 8;
  for (int calls = 0; calls < 100000; ++calls) {
    std::uint32_t count = 12345;
    const ReadStatus status = reader.ReadBlock(pointers.data(), count);
    if (status == ReadStatus::kData) {
      EXPECT_GT(count, 0u);
    }
    if (count > 0) {
      EXPECT_NE(status, ReadStatus::kError);
    }
    if (status == ReadStatus::kError) d.failed = true;
    EXPECT_LE(count, CWavReader::kMaxBlock);
    if (status == ReadStatus::kEnd) d.ended = true;
    if (count == 0) break;
    d.counts.push_back(count);
    for (std::size_t k = 0; k < delivered; ++k) {
      for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t value = buffers[k][i];
        if (!eight) {
          std::int16_t sample;
          std::memcpy(&sample, &buffers[k][2 * i], 2);
          value = sample;
        }
        d.channels[k].push_back(value);
      }
    }
  }
  d.left = d.channels[0];
  if (delivered >= 2) d.right = d.channels[1];
  return d;
}

// ---------------------------------------------------------------------------
// Every sub-format against sox's own decode of the same file.

enum class RawType { U8, S16, S32, F32, F64 };

struct SoxCase {
  const char* name;
  RawType raw;
  unsigned tag;
  unsigned fileChannels;
  unsigned channels;        // m_channels
  unsigned bitsPerSample;   // m_bitsPerSample
  int tolerance;            // largest difference allowed per sample
  bool directBlocks;        // every block but the last holds exactly 1152 frames
  // The fact chunk's sample count, where it ends the data inside the padded
  // last block (sox decodes the padding too); 0: none.
  std::size_t factFrames = 0;
};

void PrintTo(const SoxCase& c, std::ostream* os) { *os << c.name; }

std::string FixturePath(const std::string& file) {
  return std::string(TARNWICK_SOURCE_DIR) + "/tests/formats/fixtures/wav/" + file;
}

// Float full scale to 16 bits: 1.0 is 32768 steps, rounded to the nearest,
// clamped to the 16-bit range.
std::int32_t FloatTo16(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::floor(v * 32768.0 + 0.5), -32768.0, 32767.0));
}

// The reference channel `ch` of sox's raw decode, in the reader's output form.
std::vector<std::int32_t> Reference(const std::string& raw, RawType type, unsigned channels,
                                    unsigned ch) {
  const std::size_t size = type == RawType::U8    ? 1
                           : type == RawType::S16 ? 2
                           : type == RawType::F64 ? 8
                                                  : 4;
  std::vector<std::int32_t> out;
  for (std::size_t off = (ch * size); off + size <= raw.size(); off += size * channels) {
    const char* p = raw.data() + off;
    switch (type) {
      case RawType::U8: out.push_back(static_cast<std::uint8_t>(*p)); break;
      case RawType::S16: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        out.push_back(v);
        break;
      }
      case RawType::S32: {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        // Rounded to the nearest 16-bit step.
        out.push_back(std::min<std::int64_t>((std::int64_t{v} + 32768) >> 16, 32767));
        break;
      }
      case RawType::F32: {
        float v;
        std::memcpy(&v, p, 4);
        out.push_back(FloatTo16(v));
        break;
      }
      case RawType::F64: {
        double v;
        std::memcpy(&v, p, 8);
        out.push_back(FloatTo16(v));
        break;
      }
    }
  }
  return out;
}

class WavReaderSoxTest : public ::testing::TestWithParam<SoxCase> {};

TEST_P(WavReaderSoxTest, MatchesSoxDecode) {
  const SoxCase& c = GetParam();
  const std::string raw = ReadFileBytes(FixturePath(std::string(c.name) + ".raw"));
  ASSERT_FALSE(raw.empty());

  CWavReader reader;
  ASSERT_TRUE(reader.Open(FixturePath(std::string(c.name) + ".wav")));
  EXPECT_EQ(reader.m_waveFormat.formatTag, c.tag);
  EXPECT_EQ(reader.m_waveFormat.channels, c.fileChannels);
  EXPECT_EQ(reader.m_sampleRate, 8000u);
  EXPECT_EQ(reader.m_channels, c.channels);
  EXPECT_EQ(reader.m_bitsPerSample, c.bitsPerSample);
  ASSERT_TRUE(reader.SelectDecoder());
  const Decoded d = ReadAll(reader);
  EXPECT_TRUE(d.ended);

  std::vector<std::int32_t> refLeft = Reference(raw, c.raw, c.fileChannels, 0);
  ASSERT_GT(refLeft.size(), CWavReader::kMaxBlock);  // the fixture spans several blocks
  if (c.factFrames != 0) {
    ASSERT_GT(refLeft.size(), c.factFrames) << "the last block holds no padding";
    refLeft.resize(c.factFrames);
  }
  ASSERT_EQ(d.left.size(), refLeft.size());
  EXPECT_EQ(reader.m_totalSamples, refLeft.size());
  ASSERT_EQ(d.channels.size(), c.channels);
  EXPECT_EQ(d.channels[0], d.left);
  std::vector<std::vector<std::int32_t>> got = d.channels, want = {refLeft};
  for (unsigned ch = 1; ch < c.channels; ++ch) {
    want.push_back(Reference(raw, c.raw, c.fileChannels, ch));
    want.back().resize(refLeft.size());
  }
  for (std::size_t ch = 0; ch < got.size(); ++ch) {
    ASSERT_EQ(got[ch].size(), want[ch].size());
    int worst = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < got[ch].size(); ++i) {
      const int diff = std::abs(got[ch][i] - want[ch][i]);
      if (diff > worst) worst = diff, at = i;
    }
    EXPECT_LE(worst, c.tolerance) << "channel " << ch << " sample " << at << ": "
                                  << got[ch][at] << " vs " << want[ch][at];
  }
  if (c.directBlocks) {
    for (std::size_t i = 0; i + 1 < d.counts.size(); ++i) EXPECT_EQ(d.counts[i], 1152u);
  }
  reader.Close();
  EXPECT_EQ(reader.m_totalSamples, 0u);
}

const SoxCase kSoxCases[] = {
    {"pcm_u8_stereo", RawType::U8, 1, 2, 2, 8, 0, true},
    {"pcm_s16_mono", RawType::S16, 1, 1, 1, 16, 0, true},
    {"pcm_s16_stereo", RawType::S16, 1, 2, 2, 16, 0, true},
    {"pcm_s24_stereo", RawType::S32, 1, 2, 2, 16, 0, true},
    {"pcm_s32_mono", RawType::S32, 1, 1, 1, 16, 0, true},
    {"pcm_s24_6ch", RawType::S32, 1, 6, 6, 16, 0, true},
    {"float32_stereo", RawType::F32, 3, 2, 2, 16, 0, true},
    {"float64_mono", RawType::F64, 3, 1, 1, 16, 0, true},
    {"alaw_mono", RawType::S16, 6, 1, 1, 16, 0, true},
    {"alaw_stereo", RawType::S16, 6, 2, 2, 16, 0, true},
    {"ulaw_mono", RawType::S16, 7, 1, 1, 16, 0, true},
    {"ulaw_stereo", RawType::S16, 7, 2, 2, 16, 0, true},
    {"ima_mono", RawType::S16, 0x11, 1, 1, 16, 0, false, 2400},
    {"ima_stereo", RawType::S16, 0x11, 2, 2, 16, 0, false, 2400},
    {"ms_mono", RawType::S16, 2, 1, 1, 16, 0, false, 2400},
    {"ms_stereo", RawType::S16, 2, 2, 2, 16, 0, false, 2400},
    {"gsm_mono", RawType::S16, 0x31, 1, 1, 16, 0, false, 2400},
};
INSTANTIATE_TEST_SUITE_P(SubFormats, WavReaderSoxTest, ::testing::ValuesIn(kSoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Crafted files.

class WavReaderFileTest : public ::testing::Test {
 protected:
  // Writes `bytes` and opens them; the result of Open.
  bool OpenBytes(const std::string& bytes) {
    const std::string path = m_dir.File("case" + std::to_string(m_files++) + ".wav");
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return m_reader.Open(path);
  }
  // Opens, selects the decoder and reads everything.
  Decoded OpenAndRead(const std::string& bytes) {
    EXPECT_TRUE(OpenBytes(bytes));
    EXPECT_TRUE(m_reader.SelectDecoder());
    return ReadAll(m_reader);
  }

  TempDir m_dir;
  int m_files = 0;
  CWavReader m_reader;
};

std::vector<std::int32_t> Widen(const std::vector<std::int16_t>& s) { return {s.begin(), s.end()}; }

// A 64-bit WAVE file ("RF64" or "BW64") around `chunks`.
std::string Wide(const char* id, const std::string& chunks) {
  return std::string(id) + "\xFF\xFF\xFF\xFFWAVE" + chunks;
}

// A ds64 chunk stating `dataSize` (the RIFF size is not read), with
// `tableEntries` entries for other large chunks.
std::string Ds64(std::uint64_t dataSize, std::uint32_t tableEntries = 0) {
  std::string body =
      Le64(0xFFFFFFFFFull) + Le64(dataSize) + Le64(dataSize / 2) + Le32(tableEntries);
  for (std::uint32_t i = 0; i < tableEntries; ++i) body += "JUNK" + Le64(12);
  return Chunk("ds64", body);
}

// Files whose layout must be walked past, and data whose end is not where the
// header says: the samples delivered and the length reported.
TEST_F(WavReaderFileTest, LayoutVariantsDeliverTheirData) {
  std::vector<std::int16_t> pcm(3000);
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>(i * 37 - 20000);
  const std::string data = Samples16(pcm);
  const std::vector<std::int16_t> first100(pcm.begin(), pcm.begin() + 100);

  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::int16_t> samples;  // mono 16-bit
    std::uint32_t totalSamples;
  };
  const Case cases[] = {
      {"odd-sized LIST with pad byte before the data",
       Riff(PcmFmt(1, 16) + Chunk("LIST", "INFOISFT\x05\0\0\0sox\0\0") + Chunk("data", data)),
       pcm, 3000},
      {"odd-sized chunk between format and data",
       Riff(PcmFmt(1, 16) + Chunk("fact", "abc") + Chunk("data", data)), pcm, 3000},
      {"LIST before the format chunk",
       Riff(Chunk("LIST", "INFO") + PcmFmt(1, 16) + Chunk("data", data)), pcm, 3000},
      {"format chunk with extension bytes",
       Riff(Chunk("fmt ", Record(1, 1, 8000, 2, 16) + Le16(4) + "abcd") + Chunk("data", data)),
       pcm, 3000},
      {"filler bytes that are not letters between chunks",
       Riff(PcmFmt(1, 16) + std::string(7, '\0') + "\x01\x02 " + Chunk("data", data)), pcm, 3000},
      {"data size 0 runs to the end of the file",
       Riff(PcmFmt(1, 16) + ChunkHeader("data", 0) + data), pcm, 3000},
      {"data size past the end of the file",
       Riff(PcmFmt(1, 16) + ChunkHeader("data", 0xFFFFFFF0u) + data), pcm, 3000},
      {"chunk after the data is not read as audio",
       Riff(PcmFmt(1, 16) + Chunk("data", Samples16(first100)) + Chunk("LIST", "INFOxxxx")),
       first100, 100},
      {"trailing odd byte", Riff(PcmFmt(1, 16) + Chunk("data", data + "\x7F")), pcm, 3000},
      {"RF64 with the data size in ds64",
       Wide("RF64", Ds64(200) + PcmFmt(1, 16) + ChunkHeader("data", 0xFFFFFFFFu) +
                        Samples16(first100) + Chunk("LIST", "INFOxxxx")),
       first100, 100},
      {"BW64 with the data size in ds64",
       Wide("BW64", Ds64(200) + PcmFmt(1, 16) + ChunkHeader("data", 0xFFFFFFFFu) +
                        Samples16(first100) + Chunk("LIST", "INFOxxxx")),
       first100, 100},
      {"ds64 with a table of other chunk sizes",
       Wide("RF64", Ds64(200, 1) + PcmFmt(1, 16) + ChunkHeader("data", 0xFFFFFFFFu) +
                        Samples16(first100) + Chunk("LIST", "INFOxxxx")),
       first100, 100},
      {"RF64 whose data chunk states its own size",
       Wide("RF64", Ds64(6000) + PcmFmt(1, 16) + Chunk("data", Samples16(first100)) +
                        Chunk("LIST", "INFOxxxx")),
       first100, 100},
      {"ds64 in a plain RIFF file is not read",
       Riff(Ds64(200) + PcmFmt(1, 16) + ChunkHeader("data", 0xFFFFFFFFu) + data), pcm, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = OpenAndRead(c.bytes);
    EXPECT_EQ(m_reader.m_totalSamples, c.totalSamples);
    EXPECT_EQ(d.left, Widen(c.samples));
    EXPECT_TRUE(d.ended);
    m_reader.Close();
  }
}

// Trailing partial frames and samples of the direct formats are dropped; only
// whole frames are delivered.
TEST_F(WavReaderFileTest, TrailingPartialFramesAreDropped) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::int32_t> left, right;
  };
  const Case cases[] = {
      {"16-bit stereo, 3 extra bytes",
       Riff(PcmFmt(2, 16) + Chunk("data", Samples16({100, -100, 200, -200}) + "\x01\x02\x03")),
       {100, 200}, {-100, -200}},
      {"24-bit mono, 2 extra bytes",
       Riff(PcmFmt(1, 24) + Chunk("data", std::string("\x00\x34\x12\xFF\xFF\x80\xAA\xBB", 8))),
       {0x1234, -32512}, {}},  // 0x80FFFF rounds up to 0x8100
      {"A-law stereo, odd final byte",
       Riff(PcmFmt(2, 8, 6) + Chunk("data", std::string("\xD5\x55\xAA", 3))), {8}, {-8}},
      {"8-bit stereo, odd final byte",
       Riff(PcmFmt(2, 8) + Chunk("data", std::string("\x10\xF0\x20", 3))), {0x10}, {0xF0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = OpenAndRead(c.bytes);
    EXPECT_EQ(d.left, c.left);
    EXPECT_EQ(d.right, c.right);
    EXPECT_TRUE(d.ended);
    m_reader.Close();
  }
}

// Out-of-range floats are clamped to full scale and NaN is silence.
TEST_F(WavReaderFileTest, FloatSamplesAreClampedToFullScale) {
  const double values[] = {0.5, -0.5, 1.0, -1.0, 2.0, -3.0, 1e300, -1e300,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(), 0.0};
  const std::vector<std::int32_t> expected = {16384, -16384, 32767, -32768, 32767, -32768,
                                              32767, -32768, 32767, -32768, 0,     0};
  std::string f32, f64;
  for (double v : values) {
    const float f = static_cast<float>(v);
    std::uint32_t b32;
    std::memcpy(&b32, &f, 4);
    f32 += Le32(b32);
    std::uint64_t b64;
    std::memcpy(&b64, &v, 8);
    f64 += Le32(static_cast<std::uint32_t>(b64)) + Le32(static_cast<std::uint32_t>(b64 >> 32));
  }
  EXPECT_EQ(OpenAndRead(Riff(PcmFmt(1, 32, 3) + Chunk("data", f32))).left, expected);
  m_reader.Close();
  EXPECT_EQ(OpenAndRead(Riff(PcmFmt(1, 64, 3) + Chunk("data", f64))).left, expected);
}

// ---------------------------------------------------------------------------
// Extensible records and wide samples: the same audio as 16-bit PCM.

// A WAVE_FORMAT_EXTENSIBLE format chunk: `subTag` names the sub-format with
// the GUID tail every tag-named sub-format shares.
std::string ExtensibleFmt(unsigned channels, unsigned bits, unsigned validBits,
                          std::uint32_t mask, unsigned subTag = 1) {
  const std::string guidTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  return Chunk("fmt ", Record(0xFFFE, channels, 8000, channels * bits / 8, bits) + Le16(22) +
                           Le16(validBits) + Le32(mask) + Le16(subTag) + guidTail);
}

// Interleaved 16-bit samples widened to `bits`-bit integers or floats, each
// with an offset below half a 16-bit step that rounding must take away (and
// truncation would not); `lowJunk` fills the bits below 16 valid bits
// instead.
std::string Widened(const std::vector<std::int16_t>& s, unsigned bits, bool isFloat,
                    bool lowJunk = false) {
  std::string out;
  std::mt19937 rng(11);
  for (std::int16_t v : s) {
    // Up to 0.46 of a 16-bit step either way (room for float rounding), in
    // units of 2^-16 of it; junk fills all 16 low bits.
    const std::int64_t offset = lowJunk ? static_cast<std::int64_t>(rng() % 65536)
                                        : static_cast<std::int64_t>(rng() % 60001) - 30000;
    const std::int64_t wide = std::int64_t{v} * 65536 + offset;  // 32-bit scale
    if (isFloat && bits == 32) {
      const float f = static_cast<float>(static_cast<double>(wide) / 2147483648.0);
      std::uint32_t b;
      std::memcpy(&b, &f, 4);
      out += Le32(b);
    } else if (isFloat) {
      const double d = static_cast<double>(wide) / 2147483648.0;
      std::uint64_t b;
      std::memcpy(&b, &d, 8);
      out += Le64(b);
    } else if (bits == 24) {
      const auto w = static_cast<std::uint32_t>(lowJunk ? std::int64_t{v} * 256 + offset % 256
                                                        : (wide >> 8));
      out += std::string(Le32(w), 0, 3);
    } else {
      out += Le32(static_cast<std::uint32_t>(wide));
    }
  }
  return out;
}

TEST_F(WavReaderFileTest, ExtensibleAndWideSamplesGiveTheSame16BitAudio) {
  // A stereo sweep of values that stays clear of full scale.
  std::vector<std::int16_t> pcm;
  for (int i = 0; i < 3000; ++i) {
    pcm.push_back(static_cast<std::int16_t>(20000 * std::sin(i * 0.01)));
    pcm.push_back(static_cast<std::int16_t>(-12000 * std::sin(i * 0.023) + (i % 7)));
  }
  const Decoded plain = OpenAndRead(Riff(PcmFmt(2, 16) + Chunk("data", Samples16(pcm))));
  m_reader.Close();
  ASSERT_EQ(plain.left.size(), 3000u);

  struct Case {
    const char* name;
    std::string fmt;
    std::string data;
  };
  const Case cases[] = {
      {"extensible 24-bit", ExtensibleFmt(2, 24, 24, 0x3), Widened(pcm, 24, false)},
      {"extensible 32-bit", ExtensibleFmt(2, 32, 32, 0x3), Widened(pcm, 32, false)},
      {"extensible float 32", ExtensibleFmt(2, 32, 32, 0x3, 3), Widened(pcm, 32, true)},
      {"extensible float 64", ExtensibleFmt(2, 64, 64, 0x3, 3), Widened(pcm, 64, true)},
      {"extensible 16-bit, no mask", ExtensibleFmt(2, 16, 16, 0), Samples16(pcm)},
      {"extensible 24-bit, 16 valid", ExtensibleFmt(2, 24, 16, 0x3), Widened(pcm, 24, false, true)},
      {"extensible 32-bit, 16 valid", ExtensibleFmt(2, 32, 16, 0x3), Widened(pcm, 32, false, true)},
      {"plain 24-bit", PcmFmt(2, 24), Widened(pcm, 24, false)},
      {"plain 32-bit", PcmFmt(2, 32), Widened(pcm, 32, false)},
      {"plain float 32", PcmFmt(2, 32, 3), Widened(pcm, 32, true)},
      {"plain float 64", PcmFmt(2, 64, 3), Widened(pcm, 64, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(OpenBytes(Riff(c.fmt + Chunk("data", c.data))));
    EXPECT_EQ(m_reader.m_sampleRate, 8000u);
    EXPECT_EQ(m_reader.m_channels, 2u);
    EXPECT_EQ(m_reader.m_bitsPerSample, 16u);
    EXPECT_EQ(m_reader.m_totalSamples, 3000u);
    ASSERT_TRUE(m_reader.SelectDecoder());
    const Decoded d = ReadAll(m_reader);
    EXPECT_TRUE(d.ended);
    EXPECT_EQ(d.left, plain.left);
    EXPECT_EQ(d.right, plain.right);
    m_reader.Close();
  }
}

TEST_F(WavReaderFileTest, ExtensibleChannelMaskGivesTheLayout) {
  struct Case { unsigned channels; std::uint32_t mask; };
  // Front left and right with the low-frequency channel; 5.1 with side
  // surrounds; no mask (default order).
  for (const Case c : {Case{3, 0x0B}, Case{6, 0x60F}, Case{6, 0}}) {
    SCOPED_TRACE(c.mask);
    std::vector<std::int16_t> pcm(c.channels * 100);
    for (std::size_t i = 0; i < pcm.size(); ++i)
      pcm[i] = static_cast<std::int16_t>(1000 * (i % c.channels) - 2000);
    const Decoded d = OpenAndRead(Riff(ExtensibleFmt(c.channels, 24, 24, c.mask) +
                                       Chunk("data", Widened(pcm, 24, false))));
    EXPECT_EQ(m_reader.m_layout.positions,
              WaveLayout(static_cast<int>(c.channels), c.mask).positions);
    ASSERT_EQ(d.channels.size(), c.channels);
    for (unsigned k = 0; k < c.channels; ++k) {
      EXPECT_EQ(d.channels[k], std::vector<std::int32_t>(100, 1000 * static_cast<int>(k) - 2000));
    }
    m_reader.Close();
  }
  EXPECT_NE(WaveLayout(3, 0x0B).positions, WaveLayout(3, 0).positions);
}

TEST_F(WavReaderFileTest, ExtensibleOfOtherSubFormatsNamesThem) {
  const std::string data = Chunk("data", RandomBytes(400, 3));
  struct Case { unsigned subTag; const char* reason; };
  for (const Case c : {Case{0x0002, "unsupported WAVE sub-format 0x0002"},
                       Case{0x0006, "unsupported WAVE sub-format 0x0006"},
                       Case{0x0161, "unsupported WAVE sub-format 0x0161"}}) {
    EXPECT_FALSE(OpenBytes(Riff(ExtensibleFmt(2, 16, 16, 0x3, c.subTag) + data)));
    EXPECT_EQ(m_reader.m_error, c.reason);
  }
  // Valid bits above the container's are no sample format.
  EXPECT_FALSE(OpenBytes(Riff(ExtensibleFmt(2, 16, 24, 0x3) + data)));
}

// Integer samples of every width from 1 to 32 bits, left-justified in 1 to 4
// bytes, in plain and extensible records: delivered at their container's
// type with the bits below the valid ones cleared, counted in containers.
TEST_F(WavReaderFileTest, PcmWidthsBetweenWholeBytes) {
  struct Case {
    const char* name;
    unsigned recordBits;  // the record's sample width
    unsigned valid;       // an extensible record's valid bits; 0: a plain record
    SampleFormat delivered;
    unsigned container = 0;  // bytes a sample, by the block size; 0: by the width
  };
  const Case cases[] = {
      {"plain 12-bit", 12, 0, {SampleType::kS16, 12}},
      {"extensible 12 of 16", 16, 12, {SampleType::kS16, 12}},
      {"extensible 12-bit record", 12, 12, {SampleType::kS16, 12}},
      {"plain 20-bit", 20, 0, {SampleType::kS32, 20}},
      {"extensible 20 of 24", 24, 20, {SampleType::kS32, 20}},
      {"plain 28-bit", 28, 0, {SampleType::kS32, 28}},
      {"plain 4-bit", 4, 0, {SampleType::kU8, 4}},
      {"extensible 1 of 8", 8, 1, {SampleType::kU8, 1}},
      {"plain 24-bit", 24, 0, {SampleType::kS32, 24}},
      {"plain 20-bit in 4 bytes", 20, 0, {SampleType::kS32, 20}, 4},
  };
  constexpr std::size_t kFrames = 1500;  // more than one block
  std::mt19937 rng(5);
  // Mono 1 and 2-byte samples are read straight into the caller's buffer.
  for (const unsigned channels : {1u, 2u})
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << ", " << channels << " channel(s)");
    const unsigned valid = c.valid != 0 ? c.valid : c.recordBits;
    const unsigned bytes = c.container != 0 ? c.container : (c.recordBits + 7) / 8;
    const unsigned shift = 8 * bytes - valid;  // junk bits below the valid ones
    std::vector<std::vector<std::int64_t>> want(channels);
    std::string data;
    for (std::size_t i = 0; i < kFrames * channels; ++i) {
      const std::int64_t v =
          static_cast<std::int64_t>(rng() % (1u << valid)) - (std::int64_t{1} << (valid - 1));
      std::uint32_t stored = static_cast<std::uint32_t>(v * (std::int64_t{1} << shift));
      if (bytes == 1) stored = (stored + 128) & 0xFF;  // offset binary
      const std::uint32_t junk = shift == 0 ? 0 : rng() & ((1u << shift) - 1);
      data += Le32(stored | junk).substr(0, bytes);
      // The value at the delivered type: unsigned 8-bit, or at full scale.
      const std::int64_t scaled =
          bytes == 1 ? stored : v * (std::int64_t{1} << ((bytes == 2 ? 16 : 32) - valid));
      want[i % channels].push_back(scaled);
    }
    const std::string fmt =
        c.valid != 0 ? ExtensibleFmt(channels, c.recordBits, c.valid, channels == 1 ? 0x4 : 0x3)
                     : Chunk("fmt ", Record(1, channels, 8000, channels * bytes, c.recordBits));
    ASSERT_TRUE(OpenBytes(Riff(fmt + Chunk("data", data)))) << m_reader.m_error;
    ASSERT_TRUE(m_reader.SelectDecoder());
    EXPECT_EQ(m_reader.DeliveredFormat(), c.delivered);
    EXPECT_EQ(m_reader.m_totalSamples, kFrames);
    EXPECT_EQ(m_reader.m_bitsPerSample, bytes == 1 ? 8u : 16u);

    const std::size_t size = BytesPerSample(c.delivered.type);
    std::vector<std::vector<std::uint8_t>> buffers(
        channels, std::vector<std::uint8_t>(CWavReader::kMaxBlock * size));
    void* pointers[2] = {buffers[0].data(), buffers[channels - 1].data()};
    std::vector<std::vector<std::int64_t>> got(channels);
    for (int calls = 0; calls < 100; ++calls) {
      std::uint32_t count = 0;
      m_reader.Read(pointers, count);
      if (count == 0) break;
      for (unsigned k = 0; k < channels; ++k) {
        for (std::uint32_t i = 0; i < count; ++i) {
          const std::uint8_t* p = buffers[k].data() + i * size;
          std::int64_t value = *p;
          if (size == 2) value = ReadS16Le(p);
          if (size == 4) value = static_cast<std::int32_t>(ReadU32Le(p));
          got[k].push_back(value);
        }
      }
    }
    EXPECT_EQ(got, want);
    m_reader.Close();
  }
}

// Wider integers are refused naming their width; a µ-law record claiming 16
// bits is counted by the byte each of its samples takes.
TEST_F(WavReaderFileTest, SampleWidthOutsideTheContainersIsNamed) {
  const std::string data = Chunk("data", RandomBytes(480, 4));
  struct Case {
    std::string fmt;
    const char* reason;
  };
  const Case cases[] = {
      {Chunk("fmt ", Record(1, 1, 8000, 5, 36)), "unsupported sample width: 36 bits"},
      {ExtensibleFmt(1, 40, 36, 0x4), "unsupported sample width: 36 bits"},
      {ExtensibleFmt(1, 40, 0, 0x4), "unsupported sample width: 40 bits"},
      {Chunk("fmt ", Record(1, 2, 8000, 4, 0)), "unsupported sample width: 0 bits"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(OpenBytes(Riff(c.fmt + data)));
    EXPECT_EQ(m_reader.m_error, c.reason);
  }

  const Decoded ulaw = OpenAndRead(Riff(Chunk("fmt ", Record(7, 2, 8000, 4, 16)) + data));
  EXPECT_EQ(m_reader.m_totalSamples, 240u);
  EXPECT_EQ(ulaw.left.size(), 240u);
  EXPECT_EQ(m_reader.StoredBitRate(), 2u * 8 * 8000);
}

// Headers that are refused at Open, whatever follows. None of them may crash,
// hang or read outside a buffer.
TEST_F(WavReaderFileTest, MalformedHeadersAreRefused) {
  const std::string data = Chunk("data", RandomBytes(4000, 7));
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"truncated RIFF header", "RIFF\x10\0"},
      {"RIFF without WAVE", "RIFF\x20\0\0\0AVI " + PcmFmt(1, 16) + data},
      {"no chunks", Riff("")},
      {"truncated chunk header", Riff("fmt \x10\0")},
      {"format chunk cut short", Riff(ChunkHeader("fmt ", 16) + "\x01\0\x01\0\x40\x1F")},
      {"format chunk smaller than the record", Riff(Chunk("fmt ", Record(1, 1, 8000, 2, 16).substr(0, 14)) + data)},
      {"data before the format chunk", Riff(data + PcmFmt(1, 16))},
      {"format chunk only", Riff(PcmFmt(1, 16))},
      {"format chunk then end of file in the filler", Riff(PcmFmt(1, 16) + std::string(5, '\0'))},
      {"chunk size past the end of the file", Riff(PcmFmt(1, 16) + ChunkHeader("LIST", 0xFFFFFFFFu) + data)},
      {"extensible format tag", Riff(Chunk("fmt ", Record(0xFFFE, 2, 8000, 4, 16) + Le16(22) + std::string(22, '\0')) + data)},
      {"unknown format tag", Riff(PcmFmt(1, 16, 0x1234) + data)},
      {"zero channels, PCM", Riff(PcmFmt(0, 16) + data)},
      {"zero channels, A-law", Riff(Chunk("fmt ", Record(6, 0, 8000, 1, 8)) + data)},
      {"zero channels, IMA", Riff(ImaFmt(0, 256, 505) + data)},
      {"zero block align, PCM", Riff(Chunk("fmt ", Record(1, 2, 8000, 0, 16)) + data)},
      {"zero block align, float", Riff(Chunk("fmt ", Record(3, 1, 8000, 0, 32)) + data)},
      {"zero block align, IMA", Riff(ImaFmt(1, 0, 505) + data)},
      {"PCM 33 bits", Riff(PcmFmt(1, 33) + data)},
      {"PCM 0 bits", Riff(PcmFmt(1, 0) + data)},
      {"PCM 9 channels", Riff(PcmFmt(9, 16) + data)},
      {"float 9 channels", Riff(PcmFmt(9, 32, 3) + data)},
      {"A-law 3 channels", Riff(PcmFmt(3, 8, 6) + data)},
      {"mu-law 6 channels", Riff(PcmFmt(6, 8, 7) + data)},
      {"IMA without extension", Riff(PcmFmt(1, 4, 0x11) + data)},
      {"IMA extra size 0", Riff(ImaFmt(1, 256, 505, 0) + data)},
      {"IMA block align 0", Riff(ImaFmt(1, 0, 505) + data)},
      {"IMA block too small for its samples", Riff(ImaFmt(1, 256, 513) + data)},
      {"IMA stereo block too small", Riff(ImaFmt(2, 256, 505) + data)},
      {"IMA 0 samples per block", Riff(ImaFmt(1, 256, 0) + data)},
      {"IMA 3 channels", Riff(ImaFmt(3, 768, 505) + data)},
      {"MS ADPCM block too small", Riff(MsFmt(1, 256, 501) + data)},
      {"MS ADPCM block align 0", Riff(MsFmt(1, 0, 500) + data)},
      {"MS ADPCM 1 sample per block", Riff(MsFmt(1, 256, 1) + data)},
      {"MS ADPCM no coefficients", Riff(MsFmt(1, 256, 500, 0, 0) + data)},
      {"MS ADPCM 257 coefficients", Riff(MsFmt(1, 2048, 500, 257, 257) + data)},
      {"MS ADPCM coefficients past the chunk", Riff(MsFmt(1, 256, 500, 7, 6) + data)},
      {"MS ADPCM extra size 3", Riff(Chunk("fmt ", Record(2, 1, 8000, 256, 4) + Le16(3) + Le16(500) + Le16(1) + Le32(256)) + data)},
      {"MS ADPCM 3 channels", Riff(MsFmt(3, 1024, 500) + data)},
      {"GSM block align 64", Riff(GsmFmt(1, 64) + data)},
      {"GSM 160 samples per block", Riff(GsmFmt(1, 65, 160) + data)},
      {"GSM format chunk of 16 bytes", Riff(Chunk("fmt ", Record(0x31, 1, 8000, 65, 0)) + data)},
      {"GSM 3 channels", Riff(GsmFmt(3) + data)},
      {"a second, bad format chunk", Riff(PcmFmt(1, 16) + PcmFmt(1, 40) + data)},
      {"MPEG Layer 3 tag over data that is not MPEG", Riff(PcmFmt(2, 0, 0x55) + data)},
      {"MPEG tag over an empty data chunk", Riff(PcmFmt(2, 0, 0x50) + Chunk("data", ""))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(OpenBytes(c.bytes));
    EXPECT_FALSE(m_reader.SelectDecoder());
    std::int16_t left[CWavReader::kMaxBlock], right[CWavReader::kMaxBlock];
    std::uint32_t count = 1;
    EXPECT_EQ(m_reader.ReadBlock(Pair(left, right).data(), count), ReadStatus::kEnd);
    EXPECT_EQ(count, 0u);
  }
}

// Float widths without a block reader open (the file list may show them) but
// have no decoder.
TEST_F(WavReaderFileTest, FloatOfOtherWidthsHasNoDecoder) {
  for (unsigned bits : {16u, 24u}) {
    ASSERT_TRUE(OpenBytes(Riff(PcmFmt(2, bits, 3) + Chunk("data", std::string(96, '\0')))));
    EXPECT_EQ(m_reader.m_totalSamples, 96 * 8 / bits / 2);
    EXPECT_FALSE(m_reader.SelectDecoder());
  }
}

// Blocks of 1017 frames handed out 1152 at a time: the rest of a block waits
// for the next call.
TEST_F(WavReaderFileTest, ImaStereoBlocksCarryOverBetweenCalls) {
  constexpr unsigned kBlockAlign = 1024, kSpb = 1017, kBlocks = 3;
  std::string blocks;
  for (unsigned b = 0; b < kBlocks; ++b) {
    std::string block = RandomBytes(kBlockAlign, 100 + b);
    block[2] = static_cast<char>(10 + b);  // step indexes
    block[6] = static_cast<char>(200);     // beyond the table: taken as 88
    blocks += block;
  }
  // Reference: each block decoded on its own.
  WaveFormatEx format;
  format.formatTag = 0x11;
  format.channels = 2;
  format.blockAlign = kBlockAlign;
  const CImaAdpcmDecoder decoder(format, kSpb);
  std::vector<std::int32_t> refLeft, refRight;
  std::vector<std::int16_t> out(kSpb * 2);
  for (unsigned b = 0; b < kBlocks; ++b) {
    const auto* block = reinterpret_cast<const std::uint8_t*>(blocks.data()) + b * kBlockAlign;
    ASSERT_EQ(decoder.DecodeBlock(block, kBlockAlign, out.data(), out.size()), kSpb);
    for (unsigned f = 0; f < kSpb; ++f) {
      refLeft.push_back(out[2 * f]);
      refRight.push_back(out[2 * f + 1]);
    }
  }

  ASSERT_TRUE(OpenBytes(Riff(ImaFmt(2, kBlockAlign, kSpb) + Chunk("data", blocks))));
  EXPECT_EQ(m_reader.m_totalSamples, kSpb * kBlocks);
  ASSERT_TRUE(m_reader.SelectDecoder());
  std::int16_t left[CWavReader::kMaxBlock], right[CWavReader::kMaxBlock];
  std::uint32_t count = 0;
  ASSERT_EQ(m_reader.ReadBlock(Pair(left, right).data(), count), ReadStatus::kData);
  ASSERT_EQ(count, 1152u);  // 1017 of the first block, 135 of the second
  EXPECT_EQ(left[1016], refLeft[1016]);
  EXPECT_EQ(left[1017], refLeft[kSpb]);
  EXPECT_EQ(right[1151], refRight[kSpb + 134]);
  ASSERT_EQ(m_reader.ReadBlock(Pair(left, right).data(), count), ReadStatus::kData);
  EXPECT_EQ(left[0], refLeft[kSpb + 135]);  // frame 136 of the second block
  EXPECT_EQ(right[0], refRight[kSpb + 135]);
  EXPECT_EQ(count, 1152u);

  // The whole stream, read again from the start, is the blocks in order.
  m_reader.Close();
  const Decoded d = OpenAndRead(Riff(ImaFmt(2, kBlockAlign, kSpb) + Chunk("data", blocks)));
  EXPECT_EQ(d.left, refLeft);
  EXPECT_EQ(d.right, refRight);
  EXPECT_EQ(d.counts, (std::vector<std::uint32_t>{1152, 1152, 747}));
  m_reader.Close();

  // A fact chunk's count ends the data inside the padded last block, also in
  // the middle of a call; a count above the blocks', or 0, leaves the blocks'.
  struct FactCase { std::uint32_t fact, frames; std::vector<std::uint32_t> counts; };
  const FactCase facts[] = {{3000, 3000, {1152, 1152, 696}},
                            {1200, 1200, {1152, 48}},
                            {5000, 3 * kSpb, {1152, 1152, 747}},
                            {0, 3 * kSpb, {1152, 1152, 747}}};
  for (const FactCase& c : facts) {
    SCOPED_TRACE(c.fact);
    ASSERT_TRUE(OpenBytes(
        Riff(ImaFmt(2, kBlockAlign, kSpb) + Chunk("fact", Le32(c.fact)) + Chunk("data", blocks))));
    EXPECT_EQ(m_reader.m_totalSamples, c.frames);
    ASSERT_TRUE(m_reader.SelectDecoder());
    const Decoded f = ReadAll(m_reader);
    EXPECT_TRUE(f.ended);
    EXPECT_FALSE(f.failed);
    EXPECT_EQ(f.counts, c.counts);
    EXPECT_EQ(f.left, std::vector<std::int32_t>(refLeft.begin(), refLeft.begin() + c.frames));
    EXPECT_EQ(f.right, std::vector<std::int32_t>(refRight.begin(), refRight.begin() + c.frames));
    m_reader.Close();
  }
}

// A block format's trailing partial block is counted in the length but not
// decoded; GSM gives 320 samples per 65 bytes.
TEST_F(WavReaderFileTest, GsmLengthAndPartialBlocks) {
  struct Case {
    unsigned blocks, extraBytes;
  };
  for (const Case c : {Case{1, 0}, Case{4, 0}, Case{7, 0}, Case{4, 30}, Case{0, 64}}) {
    SCOPED_TRACE(testing::Message() << c.blocks << " blocks + " << c.extraBytes);
    const std::string data = RandomBytes(65 * c.blocks + c.extraBytes, c.blocks);
    const Decoded d = OpenAndRead(Riff(GsmFmt() + Chunk("data", data)));
    EXPECT_EQ(m_reader.m_totalSamples, (65 * c.blocks + c.extraBytes) * 320 / 65);
    EXPECT_EQ(d.left.size(), 320u * c.blocks);
    EXPECT_TRUE(d.right.empty());
    EXPECT_TRUE(d.ended);
    m_reader.Close();
  }
}

// IMA blocks whose samples per block leave part of the last code group unused,
// and a trailing partial block.
TEST_F(WavReaderFileTest, ImaShortLastGroupAndPartialBlock) {
  // 10 frames: the header frame and 9 codes, in two 4-byte groups.
  const std::string blocks = RandomBytes(12 * 5 + 7, 3);
  std::string data = blocks;
  for (unsigned b = 0; b < 5; ++b) data[b * 12 + 2] = 0;
  const Decoded d = OpenAndRead(Riff(ImaFmt(1, 12, 10) + Chunk("data", data)));
  EXPECT_EQ(m_reader.m_totalSamples, (12u * 5 + 7) * 10 / 12);
  EXPECT_EQ(d.left.size(), 50u);
  EXPECT_EQ(d.counts, (std::vector<std::uint32_t>{50}));
}

// Microsoft ADPCM: a predictor index beyond the table uses its last pair, and
// a delta driven ever upwards neither overflows nor leaves the 16-bit range.
TEST_F(WavReaderFileTest, MsAdpcmHostileBlocks) {
  constexpr unsigned kSpb = 500, kBlockAlign = 7 + (kSpb - 2 + 1) / 2;
  std::string block = RandomBytes(kBlockAlign, 5);
  block[0] = 6;  // last of the 7 predictors
  std::string beyond = block;
  beyond[0] = static_cast<char>(200);
  Decoded viaLast = OpenAndRead(Riff(MsFmt(1, kBlockAlign, kSpb) + Chunk("data", block)));
  m_reader.Close();
  Decoded viaBeyond = OpenAndRead(Riff(MsFmt(1, kBlockAlign, kSpb) + Chunk("data", beyond)));
  m_reader.Close();
  ASSERT_EQ(viaLast.left.size(), kSpb);
  EXPECT_EQ(viaBeyond.left, viaLast.left);

  // Codes of -8 (adaptation 768 / 256) from a large delta: the decoded samples
  // pin at the bottom of the range.
  std::string growing = block;
  growing[1] = '\xFF';
  growing[2] = '\x7F';  // delta 32767
  std::fill(growing.begin() + 7, growing.end(), '\x88');
  const Decoded d = OpenAndRead(Riff(MsFmt(1, kBlockAlign, kSpb) + Chunk("data", growing)));
  ASSERT_EQ(d.left.size(), kSpb);
  EXPECT_TRUE(std::all_of(d.left.begin() + 2, d.left.end(), [](int v) { return v == -32768; }));
}

// MPEG audio in the data chunk: the MPEG stream's rate and channels replace
// the record's, the length is the MP3 reader's, and the audio is what the MP3
// reader decodes from the same frames in a file of their own.
TEST_F(WavReaderFileTest, MpegDataIsReadByTheMp3Reader) {
  struct Case {
    unsigned tag;
    int rate, channels;
    unsigned recordChannels;  // deliberately not the stream's
    std::uint32_t recordRate;
  };
  for (const Case c : {Case{0x55, 22050, 1, 2, 44100}, Case{0x50, 44100, 2, 1, 8000}}) {
    SCOPED_TRACE(testing::Message() << "tag " << c.tag);
    test::TestMp3Spec spec;
    spec.sampleRate = c.rate;
    spec.channels = c.channels;
    spec.frames = static_cast<std::size_t>(c.rate) / 2;
    spec.bitrate = 64;
    const std::string frames = test::EncodeTestMp3(spec);
    ASSERT_FALSE(frames.empty());

    // The same frames on their own, read by the MP3 reader.
    const std::string mp3Path = m_dir.File("alone" + std::to_string(c.tag) + ".mp3");
    ASSERT_TRUE(WriteFileBytes(mp3Path, frames));
    CMp3Reader alone;
    ASSERT_TRUE(alone.Open(mp3Path));
    Decoded want;
    std::int16_t l[CMp3Reader::kMaxBlock], r[CMp3Reader::kMaxBlock];
    for (int i = 0; i < 100000; ++i) {
      std::uint32_t n = 0;
      std::int16_t* const pair[] = {l, r};
      alone.ReadBlock(pair, n);
      if (n == 0) break;
      want.left.insert(want.left.end(), l, l + n);
      if (c.channels == 2) want.right.insert(want.right.end(), r, r + n);
    }
    ASSERT_GT(want.left.size(), 0u);

    // Inside a WAV file, with a LIST chunk after the data that is not audio.
    const std::string fmt = Chunk("fmt ", Record(c.tag, c.recordChannels, c.recordRate, 1, 0) +
                                              Le16(12) + Le16(1) + Le32(2) + Le16(208) +
                                              Le16(1) + Le16(1393));
    const Decoded got = OpenAndRead(Riff(fmt + Chunk("fact", Le32(0)) + Chunk("data", frames) +
                                         Chunk("LIST", RandomBytes(3000, 9))));
    EXPECT_EQ(m_reader.m_sampleRate, static_cast<std::uint32_t>(c.rate));
    EXPECT_EQ(m_reader.m_waveFormat.samplesPerSec, static_cast<std::uint32_t>(c.rate));
    EXPECT_EQ(m_reader.m_waveFormat.channels, c.channels);
    EXPECT_EQ(m_reader.m_channels, static_cast<std::uint32_t>(c.channels));
    EXPECT_EQ(m_reader.m_bitsPerSample, 16u);
    EXPECT_EQ(m_reader.m_totalSamples, static_cast<std::uint32_t>(alone.m_info.nsamp));
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.right, want.right);
    m_reader.Close();
  }
}

// The reader is reusable: Close releases everything, a closed reader reads
// nothing, and it opens other files afterwards.
TEST_F(WavReaderFileTest, CloseAndReopen) {
  const std::string gsm = Riff(GsmFmt() + Chunk("data", std::string(130, '\0')));
  const std::string ima = Riff(ImaFmt(1, 256, 505) + Chunk("data", std::string(512, '\0')));
  EXPECT_EQ(OpenAndRead(gsm).left.size(), 640u);
  m_reader.Close();
  m_reader.Close();
  std::int16_t left[CWavReader::kMaxBlock], right[CWavReader::kMaxBlock];
  std::uint32_t count = 1;
  EXPECT_NE(m_reader.ReadBlock(Pair(left, right).data(), count), ReadStatus::kData);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(m_reader.m_channels, 0u);
  // Open over an open reader with a pending decoded block.
  ASSERT_TRUE(OpenBytes(gsm));
  ASSERT_TRUE(m_reader.SelectDecoder());
  ASSERT_NE(m_reader.ReadBlock(Pair(left, right).data(), count), ReadStatus::kError);
  ASSERT_GT(count, 0u);
  EXPECT_EQ(OpenAndRead(ima).left.size(), 1010u);
  EXPECT_FALSE(CWavReader().SelectDecoder());
}

}  // namespace
}  // namespace tarnwick
