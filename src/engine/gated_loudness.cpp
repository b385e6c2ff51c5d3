#include "engine/gated_loudness.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {
namespace {

// Energy of -70 LUFS: blocks below it are not counted at all.
const double kAbsoluteGate = std::pow(10.0, (-70.0 + 0.691) / 10.0);
constexpr double kRelativeGate = 0.1;  // -10 LU
constexpr double kSurroundWeight = 1.41;
// Filter memory this small is flushed to zero at the end of a run, so that
// silence never decays into slow subnormal arithmetic.
constexpr double kFlushBelow = 1e-30;

double Flushed(double v) { return std::fabs(v) < kFlushBelow ? 0.0 : v; }

}  // namespace

std::vector<double> LoudnessWeights(const ChannelLayout& layout) {
  std::vector<double> weights;
  for (const ChannelPosition position : layout.positions) {
    switch (position) {
      case ChannelPosition::kLowFrequency: weights.push_back(0.0); break;
      case ChannelPosition::kBackLeft:
      case ChannelPosition::kBackRight:
      case ChannelPosition::kSideLeft:
      case ChannelPosition::kSideRight: weights.push_back(kSurroundWeight); break;
      default: weights.push_back(1.0);
    }
  }
  return weights;
}

GatedLoudness::GatedLoudness(std::vector<double> weights, int rate)
    : m_weights(std::move(weights)),
      m_memory(m_weights.size()),
      m_quarter(static_cast<std::size_t>((rate + 5) / 10)) {
  // The high shelf (+4 dB above about 1.7 kHz) and the high pass (about
  // 38 Hz) of BS.1770, by the bilinear transform at this rate; the high
  // pass keeps the standard's unnormalised numerator 1, -2, 1.
  const double fs = rate;
  {
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(M_PI * f0 / fs);
    const double vh = std::pow(10.0, gainDb / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    m_shelf = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0,
               (vh - vb * k / q + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
               (1.0 - k / q + k * k) / a0};
  }
  {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(M_PI * f0 / fs);
    const double a0 = 1.0 + k / q + k * k;
    m_pass = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  }
}

// Filters samples [at, at + n) of kGroup channels from `first` on and
// answers their weighted sum of squares. The channels of a group run in one
// loop: each filter's recursion waits on its last output, and two of them
// side by side fill each other's wait.
template <int kGroup>
double GatedLoudness::FilterGroup(const float* const* planes, std::size_t at, std::size_t n,
                                  int first) {
  const Biquad s = m_shelf, p = m_pass;
  const float* in[kGroup];
  double s1[kGroup], s2[kGroup], p1[kGroup], p2[kGroup], sum[kGroup];
  for (int g = 0; g < kGroup; ++g) {
    in[g] = planes[first + g] + at;
    const Memory& m = m_memory[first + g];
    s1[g] = m.shelf1;
    s2[g] = m.shelf2;
    p1[g] = m.pass1;
    p2[g] = m.pass2;
    sum[g] = 0.0;
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (int g = 0; g < kGroup; ++g) {
      const double x = in[g][i];
      const double y = s.b0 * x + s1[g];
      s1[g] = s.b1 * x - s.a1 * y + s2[g];
      s2[g] = s.b2 * x - s.a2 * y;
      const double z = y + p1[g];  // p.b0 is 1
      p1[g] = p.b1 * y - p.a1 * z + p2[g];
      p2[g] = y - p.a2 * z;  // p.b2 is 1
      sum[g] += z * z;
    }
  }
  double weighted = 0.0;
  for (int g = 0; g < kGroup; ++g) {
    m_memory[first + g] = {Flushed(s1[g]), Flushed(s2[g]), Flushed(p1[g]), Flushed(p2[g])};
    weighted += m_weights[first + g] * sum[g];
  }
  return weighted;
}

void GatedLoudness::Add(const float* const* planes, std::size_t n) {
  const int channels = static_cast<int>(m_memory.size());
  std::size_t at = 0;
  while (at < n) {
    const std::size_t run = std::min(n - at, m_quarter - m_filled);
    int c = 0;
    for (; c + 2 <= channels; c += 2) m_open += FilterGroup<2>(planes, at, run, c);
    if (c < channels) m_open += FilterGroup<1>(planes, at, run, c);
    m_filled += run;
    at += run;
    if (m_filled == m_quarter) CloseQuarter();
  }
}

// A block is the last four quarters (100 ms each): one starts every 100 ms
// once the first 400 ms are in.
void GatedLoudness::CloseQuarter() {
  if (m_closed == 3) {
    const double energy = (m_open + m_recent[0] + m_recent[1] + m_recent[2]) /
                          (4.0 * static_cast<double>(m_quarter));
    if (energy >= kAbsoluteGate) m_blocks.push_back(energy);
  }
  m_recent[2] = m_recent[1];
  m_recent[1] = m_recent[0];
  m_recent[0] = m_open;
  m_closed = std::min(m_closed + 1, 3);
  m_open = 0.0;
  m_filled = 0;
}

std::optional<double> GatedLoudness::Integrated(
    const std::vector<const std::vector<double>*>& lists) {
  double sum = 0.0;
  std::size_t count = 0;
  for (const auto* list : lists)
    for (const double e : *list) sum += e, ++count;
  if (count == 0) return std::nullopt;
  const double relative = kRelativeGate * sum / static_cast<double>(count);
  sum = 0.0;
  count = 0;
  for (const auto* list : lists)
    for (const double e : *list)
      if (e >= relative) sum += e, ++count;
  if (count == 0) return std::nullopt;
  return 10.0 * std::log10(sum / static_cast<double>(count)) - 0.691;
}

}  // namespace tarnwick
