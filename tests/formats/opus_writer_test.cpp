#include "formats/opus_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "support/opus_maker.h"
#include "support/temp_dir.h"
#include "tags/vorbis_comment_map.h"

namespace tarnwick {
namespace {

constexpr double kToneHz = 997;

// A tone of `frames` samples at `rate`, the same time base at any rate.
std::vector<float> Tone(long rate, std::size_t frames, double amplitude = 0.5) {
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i)
    out[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * kToneHz * i / rate));
  return out;
}

bool WriteAll(COpusWriter& writer, const std::vector<float>& left, const std::vector<float>& right,
              std::size_t block = 1152) {
  for (std::size_t at = 0; at < left.size(); at += block) {
    const auto n = static_cast<std::uint32_t>(std::min(block, left.size() - at));
    if (!writer.Write(&left[at], right.empty() ? nullptr : &right[at], n)) return false;
  }
  return true;
}

// The correlation of `a` and `b` over their middle halves.
double Correlation(const std::vector<float>& a, const std::vector<float>& b) {
  const std::size_t from = a.size() / 4, to = a.size() * 3 / 4;
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = from; i < to && i < b.size(); ++i) {
    ab += a[i] * b[i];
    aa += a[i] * a[i];
    bb += b[i] * b[i];
  }
  return ab / std::sqrt(aa * bb);
}

struct RateCase {
  long rate;
  int channels;
};

class OpusWriterRates : public ::testing::TestWithParam<RateCase> {};

// Any input rate: the header records it, the file decodes to exactly the
// input's length at 48 kHz (rounded up, so resampling back gives the input
// again) and in time with it.
TEST_P(OpusWriterRates, KeepsLengthAndTime) {
  const RateCase c = GetParam();
  test::TempDir dir;
  const std::string path = dir.File("out.opus");
  const std::size_t frames = static_cast<std::size_t>(c.rate) + 123;
  const std::vector<float> left = Tone(c.rate, frames);
  COpusWriter writer;
  ASSERT_TRUE(writer.Open(path));
  ASSERT_TRUE(writer.Start(static_cast<int>(c.rate), c.channels, 96, COpusWriter::kVbr));
  ASSERT_TRUE(WriteAll(writer, left, c.channels == 2 ? left : std::vector<float>()));
  ASSERT_TRUE(writer.Close());

  test::DecodedOpus decoded;
  ASSERT_TRUE(test::DecodeOpusFile(path, decoded));
  EXPECT_EQ(decoded.inputRate, c.rate);
  EXPECT_EQ(decoded.channels, c.channels);
  EXPECT_GT(decoded.preSkip, 0u);
  const std::size_t expected = (frames * 48000 + c.rate - 1) / c.rate;
  EXPECT_EQ(decoded.Frames(), expected);
  EXPECT_EQ(decoded.pcmTotal, static_cast<std::int64_t>(expected));
  EXPECT_GE(Correlation(Tone(48000, expected), decoded.Channel(c.channels - 1)), 0.99);
}

INSTANTIATE_TEST_SUITE_P(Rates, OpusWriterRates,
                         ::testing::Values(RateCase{8000, 1}, RateCase{22050, 2},
                                           RateCase{44100, 2}, RateCase{48000, 1},
                                           RateCase{96000, 2}, RateCase{11025, 1}));

// The sizes of the audio packets of a file (the two headers left out).
std::vector<std::size_t> PacketSizes(const std::string& bytes) {
  std::vector<std::size_t> sizes;
  std::size_t current = 0;
  for (const std::string& page : test::SplitOggPages(bytes)) {
    const int segments = static_cast<unsigned char>(page[26]);
    for (int i = 0; i < segments; ++i) {
      const int lacing = static_cast<unsigned char>(page[27 + i]);
      current += static_cast<std::size_t>(lacing);
      if (lacing < 255) {
        sizes.push_back(current);
        current = 0;
      }
    }
  }
  sizes.erase(sizes.begin(), sizes.begin() + 2);
  return sizes;
}

// Bit-rate management: CBR makes every packet the same size; VBR gives a
// silent half far fewer bytes than one of noise; constrained VBR keeps near
// the bit rate over the whole.
TEST(OpusWriter, ManagesTheBitRate) {
  std::vector<float> signal(48000 * 4, 0.0f);
  std::uint32_t state = 7;
  for (std::size_t i = 0; i < signal.size() / 2; ++i) {
    state = state * 1664525u + 1013904223u;
    signal[i] = static_cast<float>(static_cast<std::int32_t>(state) / 4294967296.0);
  }
  test::TempDir dir;
  std::vector<std::size_t> sizes[3];
  for (int mode = 0; mode < 3; ++mode) {
    const std::string path = dir.File("m" + std::to_string(mode) + ".opus");
    COpusWriter writer;
    ASSERT_TRUE(writer.Open(path));
    ASSERT_TRUE(writer.Start(48000, 1, 64, static_cast<COpusWriter::RateMode>(mode)));
    ASSERT_TRUE(WriteAll(writer, signal, {}));
    ASSERT_TRUE(writer.Close());
    sizes[mode] = PacketSizes(test::ReadFileBytes(path));
    ASSERT_GT(sizes[mode].size(), 150u);
  }
  const auto half = [](const std::vector<std::size_t>& s, bool first) {
    const std::size_t mid = s.size() / 2;
    return std::accumulate(first ? s.begin() : s.begin() + mid, first ? s.begin() + mid : s.end(),
                           std::size_t{0});
  };
  // VBR: the silent half costs less than half the noise.
  EXPECT_LT(half(sizes[COpusWriter::kVbr], false) * 2, half(sizes[COpusWriter::kVbr], true));
  // CBR: 64 kbps in 20 ms packets is 160 bytes each.
  for (std::size_t s : sizes[COpusWriter::kCbr]) EXPECT_EQ(s, 160u);
  // Constrained VBR: within a tenth of the bit rate over the noise.
  const std::vector<std::size_t>& cvbr = sizes[COpusWriter::kConstrainedVbr];
  const double noiseKbps = 8.0 * half(cvbr, true) / (cvbr.size() / 2 * 0.02) / 1000;
  EXPECT_NEAR(noiseKbps, 64, 6.4);
}

// Comments reach the comment header byte for byte, the picture as a
// METADATA_BLOCK_PICTURE block; empty and invalid values are left out.
TEST(OpusWriter, WritesComments) {
  TagPicture cover;
  cover.type = kFrontCover;
  cover.mime = "image/jpeg";
  cover.description = "Front";
  cover.width = 3;
  cover.data = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(70000, '\x11');
  test::TempDir dir;
  const std::string path = dir.File("tags.opus");
  COpusWriter writer;
  ASSERT_TRUE(writer.Open(path));
  writer.AddComment("TITLE", "Ünïcødé");
  writer.AddComment("EMPTY", "");
  writer.AddComment("BROKEN", "\xC3");
  writer.AddComment("METADATA_BLOCK_PICTURE", EncodeBase64(BuildPictureBlock(cover)));
  ASSERT_TRUE(writer.Start(44100, 2, 128, COpusWriter::kVbr));
  ASSERT_TRUE(WriteAll(writer, Tone(44100, 4410), Tone(44100, 4410)));
  ASSERT_TRUE(writer.Close());

  test::DecodedOpus decoded;
  ASSERT_TRUE(test::DecodeOpusFile(path, decoded));
  ASSERT_EQ(decoded.comments.size(), 2u);
  EXPECT_EQ(decoded.comments[0], "TITLE=Ünïcødé");
  const std::string prefix = "METADATA_BLOCK_PICTURE=";
  ASSERT_EQ(decoded.comments[1].compare(0, prefix.size(), prefix), 0);
  const auto block = DecodeBase64(decoded.comments[1].substr(prefix.size()));
  ASSERT_TRUE(block);
  const auto picture = ParsePictureBlock(*block);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->data, cover.data);
  EXPECT_EQ(picture->width, 3u);
  EXPECT_EQ(picture->description, "Front");
}

struct RefusedSettings {
  int rate, channels, kbps;
};

class OpusWriterRefuses : public ::testing::TestWithParam<RefusedSettings> {};

TEST_P(OpusWriterRefuses, WithAReason) {
  const RefusedSettings s = GetParam();
  test::TempDir dir;
  COpusWriter writer;
  ASSERT_TRUE(writer.Open(dir.File("x.opus")));
  const Status started = writer.Start(s.rate, s.channels, s.kbps, COpusWriter::kVbr);
  EXPECT_FALSE(started);
  EXPECT_EQ(started.Reason(), "the Opus encoder refuses these settings");
  const float sample = 0;
  EXPECT_FALSE(writer.Write(&sample, &sample, 1));
  EXPECT_TRUE(writer.Close());
}

INSTANTIATE_TEST_SUITE_P(Settings, OpusWriterRefuses,
                         ::testing::Values(RefusedSettings{48000, 2, 5},
                                           RefusedSettings{48000, 2, 511},
                                           RefusedSettings{48000, 9, 576},
                                           RefusedSettings{48000, 6, 1537},
                                           RefusedSettings{7999, 1, 64},
                                           RefusedSettings{0, 1, 64},
                                           RefusedSettings{768001, 1, 64}));

// A write that fails (a full device) fails the file.
TEST(OpusWriter, ReportsAFailedWrite) {
  COpusWriter writer;
  ASSERT_TRUE(writer.Open("/dev/full"));
  ASSERT_TRUE(writer.Start(48000, 1, 64, COpusWriter::kVbr));
  const std::vector<float> tone = Tone(48000, 48000 * 3);
  WriteAll(writer, tone, {});
  EXPECT_FALSE(writer.Close());
}

}  // namespace
}  // namespace tarnwick
