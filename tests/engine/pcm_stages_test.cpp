/*
 * Checks the in-place gain functions and the resampler stage, first on small integer arrays with
 * exact expected values, then on generated tones. Tests of the stage set its format fields, call
 * Prepare, size the output with OutputCapacity where rates differ, feed blocks to Process and, for
 * the length checks, call Flush until it returns 0. The stream tests gather that output as doubles
 * in -1..1 and measure length, level, pitch and alignment on it. Parameterized suites repeat the
 * same body over rate pairs, block sizes, sample widths and channel layouts, so one body has to
 * hold for rising, falling and equal rates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/amplify.h"
#include "engine/resampler.h"
#include "support/rate_probe.h"

namespace tarnwick {
namespace {

// Copies a raw array into a vector so that one EXPECT_EQ compares all elements and prints both
// sides on failure. The array must hold at least n elements.
template <typename T>
std::vector<T> Samples(const T* p, std::size_t n) {
  return std::vector<T>(p, p + n);
}

// ---------------------------------------------------------------- amplify

TEST(AmplifyTest, SixteenBitTruncatesAndClips) {
  struct Case {
    std::int16_t in;
    float factor;
    std::int16_t out;
  };
  // Products are cut toward zero after clipping to -32767..32767: 20000 x 2 = 40000 gives 32767, 3
  // x 1.5 = 4.5 gives 4, and -4.5 gives -4 where a floor would give -5.
  const Case cases[] = {
      {20000, 2.0f, 32767},
      {-20000, 2.0f, -32767},  // the lower bound is -32767
      {-32768, 1.5f, -32767},
      {-32768, 0.5f, -16384},
      {3, 1.5f, 4},
      {-3, 1.5f, -4},
      {0, 30.0f, 0},
      {10, 0.7f, 6},  // exactly 6.99999988; a float product would round it up to 7
  };
  for (const auto& c : cases) {
    // Both buffers start from the same value and the call names one sample and two channels, so a
    // channel that was skipped or scaled twice shows up as a difference from the expected value.
    std::int16_t first = c.in, second = c.in;
    Amplify16(&first, &second, 1, 2, c.factor);
    EXPECT_EQ(first, c.out) << c.in << " x " << c.factor;
    EXPECT_EQ(second, c.out) << c.in << " x " << c.factor;
  }
}

TEST(AmplifyTest, EightBitScalesAroundSilence) {
  struct Case {
    std::uint8_t in;
    float factor;
    std::uint8_t out;
  };
  // The byte is taken relative to 128, scaled, clipped to -128..127, truncated and moved back. For
  // example 200 is +72, becomes 144, is clipped to 127 and stored as 255; 0 is -128, becomes -64
  // and is stored as 64.
  const Case cases[] = {
      {200, 2.0f, 255},                     // 72 x 2 = 144, clipped to 127
      {10, 2.0f, 0},                        // -118 x 2 = -236, clipped to -128
      {128, 30.0f, 128}, {129, 1.5f, 129},  // 1.5 truncated to 1
      {127, 1.5f, 127},                     // -1.5 truncated to -1
      {0, 0.5f, 64},
  };
  for (const auto& c : cases) {
    std::uint8_t first = c.in, second = c.in;
    Amplify8(&first, &second, 1, 2, c.factor);
    // The braces turn the byte into an int, because a std::uint8_t sent to a stream prints as a
    // character.
    EXPECT_EQ(first, c.out) << int{c.in} << " x " << c.factor;
    EXPECT_EQ(second, c.out) << int{c.in} << " x " << c.factor;
  }
}

TEST(AmplifyTest, SecondBufferOnlyForTwoChannels) {
  std::int16_t first[3] = {100, 200, 300}, second[3] = {100, 200, 300};
  // Two samples of one channel: the third element of the first buffer must stay 300, and the whole
  // second buffer must stay as it was even though a valid pointer is passed.
  Amplify16(first, second, 2, 1, 2.0f);
  EXPECT_EQ(Samples(first, 3), (std::vector<std::int16_t>{200, 400, 300}));
  EXPECT_EQ(Samples(second, 3), (std::vector<std::int16_t>{100, 200, 300}));

  // Around silence at 128, 138 is +10 and 118 is -10; tripled they are +30 and -30, stored as 158
  // and 98.
  std::uint8_t a[2] = {138, 118}, b[2] = {138, 118};
  Amplify8(a, b, 2, 2, 3.0f);
  EXPECT_EQ(a[0], 158);
  EXPECT_EQ(a[1], 98);
  EXPECT_EQ(b[0], 158);
  EXPECT_EQ(b[1], 98);
}

// ------------------------------------------------------- equal-rate stage

void SetFormat(CResampler& r, int inCh, int inRate, int inBits, int outCh, int outRate,
               int outBits) {
  // All six arguments are plain ints, so a swapped pair still compiles: the order is channels,
  // rate, bits for the input, then the same for the output. Prepare has to run after the fields
  // are set and before samples are passed.
  r.m_inChannels = inCh;
  r.m_inRate = inRate;
  r.m_inBits = inBits;
  r.m_outChannels = outCh;
  r.m_outRate = outRate;
  r.m_outBits = outBits;
}

TEST(ResamplerSameRateTest, WidthChange) {
  {
    CResampler r;
    SetFormat(r, 2, 44100, 8, 2, 44100, 16);
    ASSERT_TRUE(r.Prepare());
    // The second channel holds the first one's values rotated, so swapped outputs fail the test.
    // Widening is (v - 128) x 256: 0 gives -32768, 128 gives 0, and 255 gives 127 x 256 = 32512,
    // not 32767.
    const std::uint8_t first[] = {0, 128, 255}, second[] = {255, 0, 128};
    std::int16_t out1[3] = {}, out2[3] = {};
    EXPECT_EQ(r.Process(first, second, 3, out1, out2), 3u);
    EXPECT_EQ(Samples(out1, 3), (std::vector<std::int16_t>{-32768, 0, 32512}));
    EXPECT_EQ(Samples(out2, 3), (std::vector<std::int16_t>{32512, -32768, 0}));
  }
  {
    CResampler r;
    SetFormat(r, 1, 22050, 16, 1, 22050, 8);
    ASSERT_TRUE(r.Prepare());
    // Narrowing keeps the high byte with a floor and adds 128: -1 falls to -1 and gives 127, 255
    // falls to 0 and gives 128, and 256 is the first value to reach 129.
    const std::int16_t in[] = {-32768, 0, 32767, -1, 255, 256};
    std::uint8_t out[6] = {};
    EXPECT_EQ(r.Process(in, nullptr, 6, out, nullptr), 6u);
    EXPECT_EQ(Samples(out, 6), (std::vector<std::uint8_t>{0, 128, 255, 127, 128, 129}));
  }
}

TEST(ResamplerSameRateTest, ChannelChange) {
  {  // 16-bit mix: the floor of the mean
    CResampler r;
    SetFormat(r, 2, 44100, 16, 1, 44100, 16);
    ASSERT_TRUE(r.Prepare());
    // The mean is rounded down, not toward zero: 3 + 4 = 7 gives 3, while -3 - 4 = -7 gives -4.
    // The two extreme pairs have sums outside 16 bits, so they come out right only if the sum is
    // formed in a wider type.
    const std::int16_t first[] = {3, -3, 32767, -32768}, second[] = {4, -4, 32767, -32768};
    // With one output channel the second buffer is passed but must not be written; the 7s would
    // show it.
    std::int16_t out[4] = {}, untouched[4] = {7, 7, 7, 7};
    EXPECT_EQ(r.Process(first, second, 4, out, untouched), 4u);
    EXPECT_EQ(Samples(out, 4), (std::vector<std::int16_t>{3, -4, 32767, -32768}));
    EXPECT_EQ(untouched[0], 7);
  }
  {  // 8-bit mix on the unsigned bytes
    CResampler r;
    SetFormat(r, 2, 8000, 8, 1, 8000, 8);
    ASSERT_TRUE(r.Prepare());
    // 255 + 254 = 509 does not fit a byte, yet the halved result 254 must be exact; 0 + 1 and 3 +
    // 4 are again rounded down.
    const std::uint8_t first[] = {255, 0, 3}, second[] = {254, 1, 4};
    std::uint8_t out[3] = {};
    EXPECT_EQ(r.Process(first, second, 3, out, nullptr), 3u);
    EXPECT_EQ(Samples(out, 3), (std::vector<std::uint8_t>{254, 0, 3}));
  }
  {  // width before mixing: (-32768 + 32512) >> 1, not ((0 + 255) >> 1 - 128) << 8
    CResampler r;
    SetFormat(r, 2, 8000, 8, 1, 8000, 16);
    ASSERT_TRUE(r.Prepare());
    const std::uint8_t first[] = {0}, second[] = {255};
    std::int16_t out[1] = {};
    // The sum is -256 and its half -128. Mixing the bytes first would give 127, which widens to
    // -256, so this single sample tells the two orders apart.
    EXPECT_EQ(r.Process(first, second, 1, out, nullptr), 1u);
    EXPECT_EQ(out[0], -128);
  }
  {  // one channel duplicated, after the width change
    CResampler r;
    SetFormat(r, 1, 8000, 16, 2, 8000, 8);
    ASSERT_TRUE(r.Prepare());
    // A one-channel source may pass a null second input, as here.
    const std::int16_t in[] = {-32768, 0, 32767};
    std::uint8_t out1[3] = {}, out2[3] = {};
    EXPECT_EQ(r.Process(in, nullptr, 3, out1, out2), 3u);
    EXPECT_EQ(Samples(out1, 3), (std::vector<std::uint8_t>{0, 128, 255}));
    EXPECT_EQ(Samples(out2, 3), (std::vector<std::uint8_t>{0, 128, 255}));
    // At equal rates each input sample has already produced its output sample, so there is nothing
    // left to flush.
    EXPECT_EQ(r.Flush(out1, out2), 0u);
  }
}

TEST(ResamplerTest, RatesMustBePositive) {
  for (const int bad : {0, -1}) {
    CResampler r;
    // The input rate and the output rate are made bad in turn on the same object, so each has to
    // be checked by itself.
    SetFormat(r, 1, bad, 16, 1, 44100, 16);
    EXPECT_FALSE(r.Prepare());
    SetFormat(r, 1, 44100, 16, 1, bad, 16);
    EXPECT_FALSE(r.Prepare());
    const std::int16_t in[4] = {1, 2, 3, 4};
    std::int16_t out[64] = {};
    // After a refused Prepare the stage must produce nothing: both calls return 0 although input
    // and output room are supplied.
    EXPECT_EQ(r.Process(in, nullptr, 4, out, nullptr), 0u);
    EXPECT_EQ(r.Flush(out, nullptr), 0u);
  }
}

// ------------------------------------------------------- rate conversion

constexpr double kPi = 3.14159265358979323846;

// One stream run through a stage block by block and flushed, with guard
// samples after each output buffer to catch writes beyond the stated room.
struct Stream {
  // `second` stays empty when the output has one channel.
  std::vector<double> first, second;  // output as -1..1
  // Input samples per channel. It is still 0 if Prepare failed, which is how the caller notices
  // that nothing ran.
  std::uint64_t inTotal = 0;
  // Starts true and is only ever cleared, so one bad block marks the whole run.
  bool guardsIntact = true;
  bool flushEnded = false;
};

// One run of the stream test. `block` is the number of samples per channel in a Process call, and
// `seconds` is turned into input samples by multiplying with `inRate`.
struct RateCase {
  const char* name;
  int inRate, outRate, inCh, outCh, inBits, outBits;
  std::uint32_t block;
  double seconds;
};

// googletest finds this overload through the argument's type and prints the name instead of the
// raw bytes of the struct.
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

// Takes the absolute sample index, not one within a block, so the wave continues without a jump
// across block borders.
double SineAt(std::uint64_t i, int rate, double hz) { return std::sin(2 * kPi * hz * i / rate); }

// Maps either width to the same scale: -32768 and byte 0 both give -1, while the upper ends are
// just short of 1 (32767 / 32768 and 127 / 128).
double ToUnit(std::int32_t v, bool wide) { return wide ? v / 32768.0 : (v - 128) / 128.0; }

// Input: a sine of `hz` at `amp` in the first channel; the second holds its
// mirror when two channels stay two, else the same sine.
Stream RunStream(const RateCase& c, double hz, double amp) {
  CResampler r;
  SetFormat(r, c.inCh, c.inRate, c.inBits, c.outCh, c.outRate, c.outBits);
  Stream s;
  if (!r.Prepare()) return s;
  const bool inWide = c.inBits == 16, outWide = c.outBits == 16;
  // The mirror is also handed in when one channel goes to two. The test then expects equal
  // outputs, which can hold only if that second input is ignored.
  const double sign = c.outCh == 2 ? -1 : 1;
  const auto total = static_cast<std::uint64_t>(c.seconds * c.inRate);
  // Computed once for a full block; the shorter last block and the Flush calls are held to the
  // same room.
  const std::uint32_t room = r.OutputCapacity(c.block);
  constexpr std::uint32_t kGuard = 64;
  const std::uint8_t guardByte = 0xA5;
  const std::size_t outBytes = (room + kGuard) * (outWide ? 2 : 1);
  // The inputs are sized for two bytes per sample whatever the width, so one pair of buffers
  // serves both 8-bit and 16-bit runs.
  std::vector<std::uint8_t> in1(c.block * 2), in2(c.block * 2), out1(outBytes), out2(outBytes);

  // Takes the result of one Process or Flush call: first checks the guards, then appends the m
  // samples to the stream, so the outputs of successive calls join into one signal.
  auto collect = [&](std::uint32_t m) {
    const std::size_t used = m * (outWide ? 2 : 1), limit = room * (outWide ? 2 : 1);
    // The comparison begins at the stated room, not at the last sample returned, so scratch writes
    // between the two are allowed. Both buffers are looked at even for one output channel.
    for (std::size_t i = limit; i < outBytes; ++i)
      if (out1[i] != guardByte || out2[i] != guardByte) s.guardsIntact = false;
    if (used > limit) s.guardsIntact = false;
    for (std::uint32_t i = 0; i < m; ++i) {
      if (outWide) {
        s.first.push_back(ToUnit(reinterpret_cast<const std::int16_t*>(out1.data())[i], true));
        if (c.outCh == 2)
          s.second.push_back(ToUnit(reinterpret_cast<const std::int16_t*>(out2.data())[i], true));
      } else {
        s.first.push_back(ToUnit(out1[i], false));
        if (c.outCh == 2) s.second.push_back(ToUnit(out2[i], false));
      }
    }
  };

  for (std::uint64_t at = 0; at < total;) {
    // The last block is whatever remains: 1.3 s at 44100 Hz is 57330 samples, so 49 blocks of 1152
    // are followed by one of 882.
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(c.block, total - at));
    for (std::uint32_t i = 0; i < n; ++i) {
      const double v = amp * SineAt(at + i, c.inRate, hz);
      if (inWide) {
        // The cast cuts toward zero, which treats both signs alike, so the second channel is the
        // exact negative of the first and the mirror check starts from a perfect mirror.
        reinterpret_cast<std::int16_t*>(in1.data())[i] = static_cast<std::int16_t>(v * 32767);
        reinterpret_cast<std::int16_t*>(in2.data())[i] =
            static_cast<std::int16_t>(sign * v * 32767);
      } else {
        // The offset is added after the cut to an int, which keeps the mirror exact here too: 0.5
        // x 127 = 63.5 becomes 63, giving 191 in one channel and 65 in the other.
        in1[i] = static_cast<std::uint8_t>(128 + static_cast<int>(v * 127));
        in2[i] = static_cast<std::uint8_t>(128 + static_cast<int>(sign * v * 127));
      }
    }
    // Filled again before each call, so damage found by collect belongs to that call alone.
    std::fill(out1.begin(), out1.end(), guardByte);
    std::fill(out2.begin(), out2.end(), guardByte);
    collect(r.Process(in1.data(), in2.data(), n, out1.data(), out2.data()));
    at += n;
    s.inTotal += n;
  }
  // The cap turns a Flush that never returns 0 into a failed expectation on `flushEnded` instead
  // of an endless loop.
  for (int calls = 0; calls < 10000; ++calls) {
    std::fill(out1.begin(), out1.end(), guardByte);
    std::fill(out2.begin(), out2.end(), guardByte);
    const std::uint32_t m = r.Flush(out1.data(), out2.data());
    if (m == 0) {
      s.flushEnded = true;
      break;
    }
    collect(m);
  }
  return s;
}

// Root mean square over the half-open range [from, to). The range must not be empty, since the sum
// is divided by its length.
double Rms(const std::vector<double>& v, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += v[i] * v[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// Frequency from upward zero crossings between `from` and `to`.
double Frequency(const std::vector<double>& v, std::size_t from, std::size_t to, int rate) {
  std::size_t firstCross = 0, lastCross = 0, crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    // The mixed comparison counts a sample that is exactly 0 once, as the end of the crossing, and
    // not again on the next step.
    if (v[i - 1] < 0 && v[i] >= 0) {
      if (crossings == 0) firstCross = i;
      lastCross = i;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  // n crossings enclose n - 1 whole periods. At 44100 Hz, 11 crossings spread over 1000 samples
  // give 10 x 44100 / 1000 = 441 Hz.
  return static_cast<double>(crossings - 1) * rate / static_cast<double>(lastCross - firstCross);
}

// Carries no state of its own; it exists to bind the parameter type to the suite.
class ResamplerStreamTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(ResamplerStreamTest, KeepsDurationLevelAndPitch) {
  const RateCase& c = GetParam();
  const double hz = 441, amp = 0.5;
  const Stream s = RunStream(c, hz, amp);
  // Catches a refused Prepare first, because the checks below would otherwise work on an empty
  // stream.
  ASSERT_GT(s.inTotal, 0u);
  EXPECT_TRUE(s.guardsIntact) << "wrote beyond OutputCapacity";
  EXPECT_TRUE(s.flushEnded);

  // The source's duration, to within one output sample.
  const double ideal = static_cast<double>(s.inTotal) * c.outRate / c.inRate;
  // For 57330 input samples from 44100 to 22050 Hz the ideal is 28665. The exact rounding of the
  // length is pinned down by the offered-rates suite below.
  EXPECT_NEAR(static_cast<double>(s.first.size()), ideal, 1.0);
  if (c.outCh == 2) {
    ASSERT_EQ(s.second.size(), s.first.size());
  }

  // Level and pitch in the body of the stream, and right up to its end:
  // the last milliseconds are real signal, not lost or silence.
  const std::size_t len = s.first.size(), ms = static_cast<std::size_t>(c.outRate / 1000);
  // A sine's RMS is its peak over the square root of 2, here about 0.354. The middle half of the
  // stream is measured, so effects at the start and end do not count there.
  const double sineRms = amp / std::sqrt(2.0);
  EXPECT_NEAR(Rms(s.first, len / 4, len * 3 / 4), sineRms, 0.1 * sineRms);
  EXPECT_NEAR(Frequency(s.first, len / 4, len * 3 / 4, c.outRate), hz, 0.01 * hz);
  // A window of about 10 ms that stops 2 ms before the end. It holds only some four periods of the
  // tone, so its RMS depends a little on phase, which the 10% tolerance absorbs. The subtraction
  // is unsigned, so the stream must be longer than 12 ms.
  EXPECT_NEAR(Rms(s.first, len - 12 * ms, len - 2 * ms), sineRms, 0.1 * sineRms);

  if (c.outCh == 2 && c.inCh == 1) {
    EXPECT_EQ(s.second, s.first) << "one converted channel written to both outputs";
  }
  if (c.outCh == 2 && c.inCh == 2) {  // the mirrored second channel stays the mirror
    std::size_t mismatches = 0;
    // One quantization step of the output width. The two channels are rounded separately, so their
    // sum may miss zero by a couple of steps; 2.5 steps are allowed, about 0.02 for 8-bit output.
    const double step = c.outBits == 16 ? 1 / 32768.0 : 1 / 128.0;
    for (std::size_t i = 0; i < len; ++i)
      if (std::fabs(s.second[i] + s.first[i]) > 2.5 * step) ++mismatches;
    EXPECT_EQ(mismatches, 0u);
  }
}

// 22050 and 44099 have no common factor, so the position between input samples repeats only after
// 22050 inputs; blocks of 1 and 3 make the stage carry that position across very many calls. Test
// names may hold only letters, digits and underscores, hence the joined words.
INSTANTIATE_TEST_SUITE_P(
    Rates, ResamplerStreamTest,
    ::testing::Values(RateCase{"Down44100To22050Stereo", 44100, 22050, 2, 2, 16, 16, 1152, 1.3},
                      RateCase{"Up22050To48000MonoToStereo", 22050, 48000, 1, 2, 16, 16, 1152, 1.3},
                      RateCase{"Up22050To44100MonoToStereo", 22050, 44100, 1, 2, 16, 16, 1152, 1.0},
                      RateCase{"Up44100To48000StereoToMonoOddBlocks", 44100, 48000, 2, 1, 16, 16,
                               1000, 1.0},
                      RateCase{"EightBitIn8000To44100", 8000, 44100, 1, 1, 8, 16, 1152, 1.0},
                      RateCase{"EightBitOut48000To8000Stereo", 48000, 8000, 2, 2, 16, 8, 1152, 1.0},
                      RateCase{"NearDoubleRateTinyBlocks", 22050, 44099, 1, 1, 16, 16, 1, 0.5},
                      RateCase{"NearDoubleRateSmallBlocks", 22050, 44099, 2, 2, 16, 16, 3, 0.5},
                      RateCase{"LargeBlocks", 11025, 44100, 1, 1, 16, 16, 20000, 1.0}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// Every pair of the rates the option pages offer, both ways: the stream
// has exactly round(n × out / in) samples whatever n and the block size,
// each call within its stated room, and Flush ends.
constexpr int kOfferedRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// The parameter is (input rate, output rate); the pairs include equal rates, so the stage without
// rate conversion must meet the same length rule.
class ResamplerLengthTest : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(ResamplerLengthTest, KeepsTheSourceDuration) {
  const auto [inRate, outRate] = GetParam();
  struct Run {
    std::uint64_t total;
    std::uint32_t block;
  };
  // The totals cover an empty stream, a single sample, one sample short of a block, and streams
  // ending in a partial block: 48017 is 41 blocks of 1152 and 785 more, 30001 is 116 blocks of 257
  // and 189 more.
  for (const Run run : {Run{0, 1152}, Run{1, 1152}, Run{1151, 1152}, Run{48017, 1152},
                        Run{30001, 257}}) {
    SCOPED_TRACE(testing::Message() << run.total << " samples in blocks of " << run.block);
    CResampler r;
    SetFormat(r, 1, inRate, 16, 1, outRate, 16);
    ASSERT_TRUE(r.Prepare());
    const std::uint32_t room = r.OutputCapacity(run.block);
    std::vector<std::int16_t> in(run.block), out(room);
    std::uint64_t produced = 0;
    bool withinRoom = true;
    for (std::uint64_t at = 0; at < run.total; at += run.block) {
      const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(run.block, run.total - at));
      for (std::uint32_t i = 0; i < n; ++i)
        in[i] = static_cast<std::int16_t>(8000 * SineAt(at + i, inRate, 441));
      const std::uint32_t m = r.Process(in.data(), nullptr, n, out.data(), nullptr);
      // Held to the capacity for n itself, which for the short last block is a tighter demand than
      // the size of the buffer.
      withinRoom = withinRoom && m <= r.OutputCapacity(n);
      produced += m;
    }
    bool ended = false;
    for (int calls = 0; calls < 100000 && !ended; ++calls) {
      const std::uint32_t m = r.Flush(out.data(), nullptr);
      withinRoom = withinRoom && m <= room;
      produced += m;
      ended = m == 0;
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(withinRoom);
    const auto in64 = static_cast<std::uint64_t>(inRate);
    // Adding half the input rate before dividing rounds to nearest in integers. A single sample
    // from 48000 to 8000 Hz gives (8000 + 24000) / 48000 = 0, so a very short stream may rightly
    // end up empty.
    EXPECT_EQ(produced, (run.total * static_cast<std::uint64_t>(outRate) + in64 / 2) / in64);
  }
}

// Nine rates against nine give 81 instances, each running the five lengths above.
INSTANTIATE_TEST_SUITE_P(
    OfferedRates, ResamplerLengthTest,
    ::testing::Combine(::testing::ValuesIn(kOfferedRates), ::testing::ValuesIn(kOfferedRates)),
    [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
      return std::to_string(std::get<0>(info.param)) + "To" +
             std::to_string(std::get<1>(info.param));
    });

// Quality of the rate change on the probe signal (support/rate_probe.h):
// the reference tone keeps its level, what a tone outside the band leaves
// (alias when falling, image when rising) stays 110 dB below the reference,
// the output is not shifted against the input, and its end is real signal.
struct QualityPair {
  int inRate, outRate;
  std::uint32_t block;
};

struct ChannelCase {
  const char* name;
  int inChannels, outChannels;
};

// googletest prints a tuple parameter element by element, so each of its two types has its own
// PrintTo.
void PrintTo(const QualityPair& p, std::ostream* os) {
  *os << p.inRate << " -> " << p.outRate << " in blocks of " << p.block;
}
void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.name; }

class ResamplerQualityTest
    : public ::testing::TestWithParam<std::tuple<QualityPair, ChannelCase>> {};

TEST_P(ResamplerQualityTest, LevelRejectionAlignmentAndLength) {
  const auto& [pair, channels] = GetParam();
  const int in = pair.inRate, out = pair.outRate;
  const test::Converted c =
      test::ConvertProbe(in, out, channels.inChannels, channels.outChannels, pair.block);
  ASSERT_TRUE(c.prepared);
  const auto in64 = static_cast<std::uint64_t>(in);
  // The length is exact here as well, with halves rounded up, not merely within one sample.
  EXPECT_EQ(c.first.size(), (c.inTotal * static_cast<std::uint64_t>(out) + in64 / 2) / in64);

  const bool stereoOut = channels.outChannels == 2;
  if (stereoOut) {
    ASSERT_EQ(c.second.size(), c.first.size());
  }
  for (int ch = 0; ch < (stereoOut ? 2 : 1); ++ch) {
    SCOPED_TRACE(ch == 0 ? "first channel" : "second channel");
    // The second channel was given negated when two stay two.
    const double sign = ch == 1 && channels.inChannels == 2 ? -1 : 1;
    const std::vector<double>& v = ch == 0 ? c.first : c.second;
    const test::ProbeFigures f = test::MeasureProbe(c, v, in, out, sign);
    // 0.05 dB is a change in amplitude of about 0.6%.
    EXPECT_NEAR(f.levelChangeDb, 0.0, 0.05);
    // -110 dB is about three millionths of the reference in amplitude.
    EXPECT_LE(f.rejectionDb, -110.0) << "leak at "
                                     << test::FoldedFrequency(c.probeHz, in, out) << " Hz";
    // The phase of a steady tone repeats with each period, so by itself it cannot show a shift of
    // whole periods; the pulse is checked beside it.
    EXPECT_NEAR(f.shiftSamples, 0.0, 1.0) << "pulse";
    EXPECT_NEAR(f.phaseShiftSamples, 0.0, 1.0) << "reference tone";

    // The last milliseconds follow the in-band part of the signal (the
    // probe tone stays when rising in rate): nothing cut, nothing padded.
    const std::size_t len = v.size(), ms = static_cast<std::size_t>(out / 1000);
    // Sums the squared difference from a computed signal and the squared signal itself, so the
    // final ratio is a relative error that does not depend on the window's length.
    double error = 0, power = 0;
    for (std::size_t k = len - 12 * ms; k < len - 2 * ms; ++k) {
      // Time is taken from the output index alone, so a delay left in by the stage would count as
      // error.
      const double t = static_cast<double>(k) / out;
      double ideal = 0.4 * std::sin(2 * kPi * test::kReferenceHz * t);
      if (out > in) ideal += 0.4 * std::sin(2 * kPi * c.probeHz * t);
      // Multiplying by `sign` undoes the negation of the second channel, so both channels are
      // compared with the same ideal.
      error += (sign * v[k] - ideal) * (sign * v[k] - ideal);
      power += ideal * ideal;
    }
    EXPECT_LT(std::sqrt(error / power), 0.01) << "end of the stream";
  }
  if (stereoOut && channels.inChannels == 1) {
    EXPECT_EQ(c.second, c.first) << "one resampled channel written to both outputs";
  }
}

// Fifteen rate pairs times four channel layouts give 60 instances. Each name joins the rates with
// the layout, for instance 8000To16000MonoToMono, and so stays unique.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ResamplerQualityTest,
    ::testing::Combine(
        ::testing::Values(
            // Falling, integer ratios.
            QualityPair{44100, 22050, 1152}, QualityPair{32000, 16000, 1152},
            QualityPair{48000, 8000, 1152},
            // Falling, fractional ratios.
            QualityPair{48000, 44100, 1152}, QualityPair{44100, 32000, 1000},
            QualityPair{22050, 16000, 4096}, QualityPair{11025, 8000, 1152},
            QualityPair{12000, 11025, 333},
            // Rising, integer ratios.
            QualityPair{8000, 16000, 1152}, QualityPair{24000, 48000, 1152},
            QualityPair{8000, 48000, 1152},
            // Rising, fractional ratios.
            QualityPair{8000, 44100, 1152}, QualityPair{44100, 48000, 1000},
            QualityPair{22050, 32000, 4096}, QualityPair{11025, 12000, 333}),
        ::testing::Values(ChannelCase{"MonoToMono", 1, 1}, ChannelCase{"StereoToStereo", 2, 2},
                          ChannelCase{"StereoToMono", 2, 1}, ChannelCase{"MonoToStereo", 1, 2})),
    [](const ::testing::TestParamInfo<std::tuple<QualityPair, ChannelCase>>& info) {
      const QualityPair& p = std::get<0>(info.param);
      return std::to_string(p.inRate) + "To" + std::to_string(p.outRate) +
             std::get<1>(info.param).name;
    });

TEST(ResamplerTest, OverRangeIsClamped) {
  // A full-scale square wave overshoots when band-limited; the stage clamps
  // instead of wrapping round.
  for (const int outBits : {16, 8}) {
    CResampler r;
    SetFormat(r, 1, 22050, 16, 1, 44100, outBits);
    ASSERT_TRUE(r.Prepare());
    std::vector<std::int16_t> in(1152);
    // Half periods of 50 samples at full scale. 1152 is not a multiple of 50, so a block ends with
    // two low samples before the next one starts high again.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = (i / 50) % 2 ? -32768 : 32767;
    // Room for both widths is set up and the output width picks the buffer that is passed to
    // Process.
    std::vector<std::int16_t> out16(r.OutputCapacity(1152));
    std::vector<std::uint8_t> out8(r.OutputCapacity(1152));
    std::vector<int> all;
    for (int block = 0; block < 4; ++block) {
      const std::uint32_t m = outBits == 16
                                  ? r.Process(in.data(), nullptr, 1152, out16.data(), nullptr)
                                  : r.Process(in.data(), nullptr, 1152, out8.data(), nullptr);
      for (std::uint32_t i = 0; i < m; ++i) all.push_back(outBits == 16 ? out16[i] : out8[i]);
    }
    ASSERT_FALSE(all.empty());
    const auto [lo, hi] = std::minmax_element(all.begin(), all.end());
    // The range is symmetric around silence in both widths: -32767..32767, and 1..255 as 128 - 127
    // to 128 + 127. Reaching both ends shows that the overshoot was really clamped.
    if (outBits == 16) {
      EXPECT_EQ(*hi, 32767);
      EXPECT_EQ(*lo, -32767);
    } else {
      EXPECT_EQ(*hi, 255);
      EXPECT_EQ(*lo, 1);
    }
    // Wrapped values would jump across the whole range from one sample to the next.
    int widest = 0;
    for (std::size_t i = 1; i < all.size(); ++i)
      widest = std::max(widest, std::abs(all[i] - all[i - 1]));
    // A wrap would step by about 65535 or 255, well above these bounds, while the band-limited
    // edges of the wave have to stay below them.
    EXPECT_LT(widest, outBits == 16 ? 50000 : 190);
  }
}

}  // namespace
}  // namespace tarnwick
