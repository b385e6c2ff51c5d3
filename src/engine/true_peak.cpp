#include "engine/true_peak.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarnwick {
namespace {

constexpr int kTaps = 49;

// Eight floats, one vector register with AVX, two without.
typedef float Lanes __attribute__((vector_size(32)));
constexpr std::size_t kLanes = 8;

// The largest absolute value of one phase's outputs over n samples, each
// the sum of x[i - k] times taps[k], k from 0; or, with no taps, of x
// itself. Eight outputs at a time are summed in registers. Built for AVX and
// for the baseline, and chosen on first use: the same sums in the same
// order, so every machine measures alike.
__attribute__((always_inline)) inline float PhasePeakOf(const float* x, std::size_t n,
                                                        const float* taps, std::size_t count) {
  Lanes peak = {};
  std::size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    Lanes sum = {}, in;
    if (count == 0) std::memcpy(&sum, x + i, sizeof sum);
    for (std::size_t k = 0; k < count; ++k) {
      std::memcpy(&in, x + i - k, sizeof in);
      sum += taps[k] * in;
    }
    sum = sum < 0.0f ? -sum : sum;
    peak = peak > sum ? peak : sum;
  }
  float last = 0.0f;
  for (std::size_t l = 0; l < kLanes; ++l) last = std::max(last, peak[l]);
  for (; i < n; ++i) {
    float sum = count ? 0.0f : x[i];
    for (std::size_t k = 0; k < count; ++k) sum += taps[k] * x[i - k];
    last = std::max(last, std::fabs(sum));
  }
  return last;
}

__attribute__((target("avx"))) float PhasePeakAvx(const float* x, std::size_t n,
                                                  const float* taps, std::size_t count) {
  return PhasePeakOf(x, n, taps, count);
}

float PhasePeakBase(const float* x, std::size_t n, const float* taps, std::size_t count) {
  return PhasePeakOf(x, n, taps, count);
}

// Chosen by the processor when first called, not by an ifunc resolver at
// load time: a resolver runs before a sanitizer's runtime is ready.
float PhasePeak(const float* x, std::size_t n, const float* taps, std::size_t count) {
  static const auto chosen = __builtin_cpu_supports("avx") ? PhasePeakAvx : PhasePeakBase;
  return chosen(x, n, taps, count);
}

}  // namespace

TruePeak::TruePeak(int rate) : m_factor(rate < 96000 ? 4 : rate < 192000 ? 2 : 1) {
  if (m_factor == 1) return;
  m_history = (kTaps - 1) / m_factor;
  m_center = (kTaps - 1) / 2 / m_factor;
  // Phase 0 falls on the input samples: its one tap that is not zero is
  // the centre's 1.0, so it is the input, m_center samples late.
  m_phases.resize(m_factor - 1);
  for (int j = 0; j < kTaps; ++j) {
    if (j % m_factor == 0) continue;
    const double m = j - (kTaps - 1) / 2.0;
    double c = std::sin(m * M_PI / m_factor) / (m * M_PI / m_factor);
    c *= 0.5 * (1.0 - std::cos(2.0 * M_PI * j / (kTaps - 1)));  // Hann window
    // Output phase j % factor takes the input sample j / factor back.
    std::vector<float>& phase = m_phases[j % m_factor - 1];
    phase.resize(j / m_factor + 1, 0.0f);
    phase[j / m_factor] = static_cast<float>(c);
  }
  m_buffer.assign(m_history, 0.0f);
}

void TruePeak::Add(const float* samples, std::size_t n) {
  if (m_factor == 1) {
    m_peak = std::max(m_peak, PhasePeak(samples, n, nullptr, 0));
    return;
  }
  m_buffer.resize(m_history);
  m_buffer.insert(m_buffer.end(), samples, samples + n);
  const float* x = m_buffer.data() + m_history;  // x[i - k] reaches back into the history
  float peak = std::max(m_peak, PhasePeak(x - m_center, n, nullptr, 0));
  for (const std::vector<float>& phase : m_phases)
    peak = std::max(peak, PhasePeak(x, n, phase.data(), phase.size()));
  m_peak = peak;
  // Keep the last samples for the next block.
  std::copy(m_buffer.end() - m_history, m_buffer.end(), m_buffer.begin());
  m_buffer.resize(m_history);
}

}  // namespace tarnwick
