/*
 * Checks how channel positions are ordered for Vorbis, WAVE and MPEG audio, and that six-channel
 * files come out of the readers with each channel where its position says. The first tests compare
 * layout tables and the index orders that convert one layout to another, with no files involved.
 * The parameterised test then writes a six-channel Ogg or WAV file, reads it to its end through
 * ReadChannels and compares positions, length and tone. Since each channel carries a tone of its
 * own, a swapped or repeated channel shows up as a wrong frequency.
 */
#include "formats/channel_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/ogg_reader.h"
#include "formats/wav_reader.h"
#include "support/audio_maker.h"
#include "support/riff_maker.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using P = ChannelPosition;

// --- Layout tables -------------------------------------------------------------

struct LayoutCase {
  const char* name;
  ChannelLayout layout;
  std::vector<P> expected;
};

// A WAVE mask hands out positions from its lowest set bit upwards: 0x60F has bits 0 to 3, 9 and 10
// set, so the last two channels are the side pair. Channels left over when the mask runs out
// become kUnknown, surplus bits are dropped, and a mask of 0 selects the default order for the
// count.
TEST(ChannelLayoutTest, VorbisWaveAndMpegOrders) {
  const std::vector<P> unknown9(9, P::kUnknown);
  const LayoutCase cases[] = {
      {"vorbis mono", VorbisLayout(1), {P::kFrontCentre}},
      {"vorbis 3", VorbisLayout(3), {P::kFrontLeft, P::kFrontCentre, P::kFrontRight}},
      {"vorbis 5.1",
       VorbisLayout(6),
       {P::kFrontLeft, P::kFrontCentre, P::kFrontRight, P::kBackLeft, P::kBackRight,
        P::kLowFrequency}},
      {"vorbis 7.1",
       VorbisLayout(8),
       {P::kFrontLeft, P::kFrontCentre, P::kFrontRight, P::kSideLeft, P::kSideRight, P::kBackLeft,
        P::kBackRight, P::kLowFrequency}},
      {"vorbis beyond 8", VorbisLayout(9), unknown9},
      {"wave mono", WaveLayout(1, 0), {P::kFrontCentre}},
      {"wave default 5.1",
       WaveLayout(6, 0),
       {P::kFrontLeft, P::kFrontRight, P::kFrontCentre, P::kLowFrequency, P::kBackLeft,
        P::kBackRight}},
      {"wave default 7",
       WaveLayout(7, 0),
       {P::kFrontLeft, P::kFrontRight, P::kFrontCentre, P::kLowFrequency, P::kBackLeft,
        P::kBackRight, P::kBackCentre}},
      {"wave default 8",
       WaveLayout(8, 0),
       {P::kFrontLeft, P::kFrontRight, P::kFrontCentre, P::kLowFrequency, P::kBackLeft,
        P::kBackRight, P::kSideLeft, P::kSideRight}},
      {"wave default beyond 8", WaveLayout(9, 0), unknown9},
      {"wave mask 5.1 side",
       WaveLayout(6, 0x60F),
       {P::kFrontLeft, P::kFrontRight, P::kFrontCentre, P::kLowFrequency, P::kSideLeft,
        P::kSideRight}},
      {"wave mask top positions",
       WaveLayout(3, 0x3F800),
       {P::kTopCentre, P::kTopFrontLeft, P::kTopFrontCentre}},
      {"wave mask naming fewer channels",
       WaveLayout(4, 0x3),
       {P::kFrontLeft, P::kFrontRight, P::kUnknown, P::kUnknown}},
      {"wave mask naming more channels", WaveLayout(2, 0x3F), {P::kFrontLeft, P::kFrontRight}},
      {"wave mask bits beyond the named ones",
       WaveLayout(2, 0x80000004u),
       {P::kFrontCentre, P::kUnknown}},
      {"mpeg mono", Mp3Layout(1), {P::kFrontCentre}},
      {"mpeg stereo", Mp3Layout(2), {P::kFrontLeft, P::kFrontRight}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.layout.positions, c.expected);
    // Unknown positions count as channels too: the nine-channel layouts must report 9 although
    // none of their positions has a name.
    EXPECT_EQ(c.layout.Channels(), static_cast<int>(c.expected.size()));
  }
}

// The order that puts a layout in WAVE order, and the mask of that order.
TEST(ChannelLayoutTest, WaveOrderSortsByMaskBit) {
  // order[i] is the source channel that goes to place i of the WAVE order. Vorbis 5.1 has its
  // right channel at 1 + 1 = 2, its centre at 1 and its low frequency at 5, which gives 0, 2, 1,
  // 5, 3, 4.
  const struct {
    const char* name;
    ChannelLayout layout;
    std::vector<int> order;
    std::uint32_t mask;
  } cases[] = {
      {"vorbis 5.1", VorbisLayout(6), {0, 2, 1, 5, 3, 4}, 0x3F},
      {"vorbis 7.1", VorbisLayout(8), {0, 2, 1, 7, 5, 6, 3, 4}, 0x63F},
      {"wave 5.1 side", WaveLayout(6, 0x60F), {0, 1, 2, 3, 4, 5}, 0x60F},
      {"a position twice", ChannelLayout{{P::kFrontLeft, P::kFrontRight, P::kFrontLeft}}, {}, 0},
      {"a position unknown", WaveLayout(9, 0), {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Preset with a stray entry, so the cases that return mask 0 also prove that WaveOrder empties
    // the vector instead of leaving it as it was.
    std::vector<int> order = {7};
    EXPECT_EQ(WaveOrder(c.layout, order), c.mask);
    EXPECT_EQ(order, c.order);
  }
}

// Where each position of a target's order finds its source channel: by
// position, a side pair standing in for a back pair and the other way
// round, and nothing when a position has no channel.
TEST(ChannelLayoutTest, ChannelOrderByPosition) {
  struct OrderCase {
    const char* name;
    ChannelLayout from, to;
    std::vector<int> expected;
  };
  // expected[i] is the channel of from that fills place i of to. In the 7.1 case both pairs exist,
  // so the sides come from 6 and 7 and the backs from 4 and 5, with no substitution. One place
  // without a source makes the whole result empty, not just that entry.
  const OrderCase cases[] = {
      {"5.1 back to Vorbis", WaveLayout(6, 0x3F), VorbisLayout(6), {0, 2, 1, 4, 5, 3}},
      {"5.1 side to Vorbis", WaveLayout(6, 0x60F), VorbisLayout(6), {0, 2, 1, 4, 5, 3}},
      {"7.1 to Vorbis", WaveLayout(8, 0x63F), VorbisLayout(8), {0, 2, 1, 6, 7, 4, 5, 3}},
      {"same order", VorbisLayout(4), VorbisLayout(4), {0, 1, 2, 3}},
      {"a position without a channel", WaveLayout(4, 0x107), VorbisLayout(4), {}},
      {"unknown positions", ChannelLayout{{P::kUnknown, P::kUnknown, P::kUnknown}}, VorbisLayout(3), {}},
      {"counts differ", VorbisLayout(6), VorbisLayout(5), {}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChannelOrder(c.from, c.to), c.expected);
  }
}

// --- Six-channel sources deliver every channel -------------------------------

constexpr int kSix = 6;
constexpr long kRate = 22050;
// As many frames as the rate, so each file lasts one second.
constexpr std::size_t kFrames = 22050;

enum class Source { kOgg, kWav8, kWav16, kWavFloat };

struct SixCase {
  const char* name;
  Source source;
  std::vector<P> positions;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of its raw bytes.
void PrintTo(const SixCase& c, std::ostream* os) { *os << c.name; }

// A 6-channel PCM or float WAV file with the plain record, each channel at
// its own tone.
bool WriteSixChannelWav(const std::string& path, Source source) {
  const std::vector<std::int16_t> pcm = test::MakePcm(kSix, kRate, kFrames, test::Signal::kTone);
  unsigned tag = 1, bits = 16;
  std::string data;
  for (std::int16_t s : pcm) {
    if (source == Source::kWav8) {
      bits = 8;
      // 8-bit WAV samples are unsigned with silence at 128: -32768 becomes 0, 0 becomes 128 and
      // 32767 becomes 255.
      data.push_back(static_cast<char>((s >> 8) + 128));
    } else if (source == Source::kWavFloat) {
      tag = 3;
      bits = 32;
      const float f = static_cast<float>(s) / 32768.0f;
      std::uint32_t word;
      // Copying the bytes gives the float's bit pattern without breaking the aliasing rules; Le32
      // then takes it as an integer.
      std::memcpy(&word, &f, sizeof word);
      data += test::Le32(word);
    } else {
      data += test::Le16(static_cast<std::uint16_t>(s));
    }
  }
  // Has to follow the loop, which sets bits. One frame takes 12 bytes for 16-bit samples, 6 for
  // 8-bit and 24 for float.
  const unsigned align = kSix * bits / 8;
  // These fields make 16 bytes and hold no channel mask, so the reader has to fall back on the
  // default six-channel WAVE order.
  const std::string record = test::Le16(tag) + test::Le16(kSix) + test::Le32(kRate) +
                             test::Le32(kRate * align) + test::Le16(align) + test::Le16(bits);
  return test::WriteFileBytes(path,
                              test::Riff(test::Chunk("fmt ", record) + test::Chunk("data", data)));
}

// Every channel the reader delivers, as 16-bit samples (8-bit ones widened),
// reading into exactly one kMaxBlock buffer per channel.
template <typename Reader, typename Sample>
std::vector<std::vector<std::int16_t>> ReadChannels(Reader& reader, int channels, bool eight) {
  std::vector<std::vector<std::int16_t>> out(static_cast<std::size_t>(channels));
  // Sized in 16-bit units for both depths; an 8-bit block fills at most half of each buffer. The
  // outer vector is not resized afterwards, so the pointers taken below stay valid.
  std::vector<std::vector<std::int16_t>> buffers(out.size(),
                                                 std::vector<std::int16_t>(Reader::kMaxBlock));
  std::vector<Sample*> pointers;
  for (auto& buffer : buffers) pointers.push_back(buffer.data());
  // The bound keeps a reader that never reports its end from hanging the test.
  for (int guard = 0; guard < 100000; ++guard) {
    std::uint32_t count = 0;
    const ReadStatus status = reader.ReadBlock(pointers.data(), count);
    EXPECT_NE(status, ReadStatus::kError);
    EXPECT_LE(count, Reader::kMaxBlock);
    // Samples are taken before the status is looked at, so frames that arrive together with the
    // final status still count.
    for (std::size_t k = 0; k < out.size(); ++k) {
      // 8-bit samples lie packed one per byte, hence the byte view. Widening maps 0 to -32768, 128
      // to 0 and 255 to 32512.
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffers[k].data());
      for (std::uint32_t i = 0; i < count; ++i)
        out[k].push_back(eight ? static_cast<std::int16_t>((bytes[i] - 128) * 256) : buffers[k][i]);
    }
    if (status != ReadStatus::kData) break;
  }
  return out;
}

class SixChannelSourceTest : public ::testing::TestWithParam<SixCase> {
 protected:
  test::TempDir dir;
};

TEST_P(SixChannelSourceTest, DeliversEveryChannelWithItsPosition) {
  const SixCase& c = GetParam();
  std::vector<std::vector<std::int16_t>> channels;
  std::vector<P> positions;
  if (c.source == Source::kOgg) {
    test::TestOggSpec spec;
    spec.channels = kSix;
    spec.rate = kRate;
    spec.frames = kFrames;
    const std::string path = dir.File("six.ogg");
    ASSERT_TRUE(test::WriteTestOgg(path, spec));
    COggReader reader;
    ASSERT_TRUE(reader.Open(path));
    EXPECT_EQ(reader.m_channels, kSix);
    positions = reader.m_layout.positions;
    channels = ReadChannels<COggReader, std::int16_t>(reader, kSix, false);
  } else {
    const std::string path = dir.File("six.wav");
    ASSERT_TRUE(WriteSixChannelWav(path, c.source));
    CWavReader reader;
    ASSERT_TRUE(reader.Open(path));
    // The WAV path has this extra step between opening and reading; the Ogg path goes straight
    // from Open to ReadBlock.
    ASSERT_TRUE(reader.SelectDecoder());
    EXPECT_EQ(reader.m_channels, static_cast<std::uint32_t>(kSix));
    EXPECT_EQ(reader.m_waveFormat.channels, kSix);
    positions = reader.m_layout.positions;
    channels = ReadChannels<CWavReader, void>(reader, kSix, c.source == Source::kWav8);
  }
  EXPECT_EQ(positions, c.positions);
  // Must stop the test on a mismatch, because the loop below indexes six channels.
  ASSERT_EQ(channels.size(), static_cast<std::size_t>(kSix));
  for (int k = 0; k < kSix; ++k) {
    SCOPED_TRACE("channel " + std::to_string(k));
    EXPECT_EQ(channels[k].size(), kFrames);
    const double expected = test::ToneFrequency(k);
    // The estimate may be off by 2 percent. The check ties buffer k to tone k, so audio delivered
    // in the wrong buffer fails even when the positions are right.
    EXPECT_NEAR(test::EstimateFrequency(channels[k], kRate), expected, expected * 0.02);
  }
}

const std::vector<P> kVorbisSix = {P::kFrontLeft, P::kFrontCentre, P::kFrontRight,
                                   P::kBackLeft,  P::kBackRight,   P::kLowFrequency};
// Shared by the three WAV cases: the sample encoding must not change the positions.
const std::vector<P> kWaveSix = {P::kFrontLeft,    P::kFrontRight, P::kFrontCentre,
                                 P::kLowFrequency, P::kBackLeft,   P::kBackRight};

// The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Sources, SixChannelSourceTest,
                         ::testing::Values(SixCase{"ogg", Source::kOgg, kVorbisSix},
                                           SixCase{"wav_u8", Source::kWav8, kWaveSix},
                                           SixCase{"wav_s16", Source::kWav16, kWaveSix},
                                           SixCase{"wav_float", Source::kWavFloat, kWaveSix}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick
