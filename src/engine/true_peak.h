// The true peak of one channel (ITU-R BS.1770-4 Annex 2): the highest
// absolute value of the signal oversampled 4 times below 96 kHz, 2 times
// below 192 kHz, not at all above, through the windowed-sinc interpolator
// of 49 taps that libebur128 uses. Computed here, block by block in a form
// the compiler vectorises, because the library's own costs several times
// the integrated loudness.
#pragma once

#include <cstddef>
#include <vector>

namespace tarnwick {

class TruePeak {
 public:
  explicit TruePeak(int rate);
  // n samples at full scale 1.0.
  void Add(const float* samples, std::size_t n);
  double Peak() const { return m_peak; }

 private:
  int m_factor;
  std::size_t m_history = 0;  // input samples the filter reaches back
  std::size_t m_center = 0;   // the delay of phase 0, which is the input
  std::vector<std::vector<float>> m_phases;  // coefficients of phases 1.., newest sample first
  std::vector<float> m_buffer;  // the last m_history samples, then the block
  float m_peak = 0.0f;
};

}  // namespace tarnwick
