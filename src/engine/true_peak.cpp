#include "engine/true_peak.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {
namespace {

constexpr int kTaps = 49;

}  // namespace

TruePeak::TruePeak(int rate) : m_factor(rate < 96000 ? 4 : rate < 192000 ? 2 : 1) {
  if (m_factor == 1) return;
  m_taps = (kTaps + m_factor - 1) / m_factor;
  m_phases.assign(m_factor, std::vector<float>(m_taps, 0.0f));
  for (int j = 0; j < kTaps; ++j) {
    const double m = j - (kTaps - 1) / 2.0;
    double c = 1.0;
    if (std::fabs(m) > 1e-9) c = std::sin(m * M_PI / m_factor) / (m * M_PI / m_factor);
    c *= 0.5 * (1.0 - std::cos(2.0 * M_PI * j / (kTaps - 1)));  // Hann window
    // Output phase j % factor takes the input sample j / factor back.
    m_phases[j % m_factor][j / m_factor] = static_cast<float>(c);
  }
  m_buffer.assign(m_taps - 1, 0.0f);
}

void TruePeak::Add(const float* samples, std::size_t n) {
  if (m_factor == 1) {
    for (std::size_t i = 0; i < n; ++i) m_peak = std::max(m_peak, std::fabs(samples[i]));
    return;
  }
  const std::size_t history = m_taps - 1;
  m_buffer.resize(history);
  m_buffer.insert(m_buffer.end(), samples, samples + n);
  m_out.resize(n);
  const float* x = m_buffer.data() + history;  // x[i - k] reaches back into the history
  float peak = m_peak;
  for (const std::vector<float>& phase : m_phases) {
    std::fill(m_out.begin(), m_out.end(), 0.0f);
    float* const out = m_out.data();
    for (std::size_t k = 0; k < m_taps; ++k) {
      const float c = phase[k];
      const float* const from = x - k;
      for (std::size_t i = 0; i < n; ++i) out[i] += c * from[i];
    }
    for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(out[i]));
  }
  m_peak = peak;
  // Keep the last samples for the next block.
  std::copy(m_buffer.end() - history, m_buffer.end(), m_buffer.begin());
  m_buffer.resize(history);
}

}  // namespace tarnwick
