// Integrated loudness of ITU-R BS.1770-4 / EBU R128: each channel through
// the K-weighting filter (a high shelf and a high pass, derived for the
// rate), mean squares over 400 ms blocks that overlap by 75 %, weighted per
// channel, then gated at -70 LUFS and 10 LU below the mean of what passed.
// The filters, blocks, weights and gates follow libebur128 (the tests hold
// the two within 0.01 LU of each other), at a fraction of its cost: planar
// input, both channels of a pair filtered in one loop.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "formats/channel_layout.h"

namespace tarnwick {

// The weight of each channel of `layout` in the loudness sum: 1, the LFE
// left out, back and side channels 1.41.
std::vector<double> LoudnessWeights(const ChannelLayout& layout);

class GatedLoudness {
 public:
  // Channels of the given weights (LoudnessWeights).
  GatedLoudness(std::vector<double> weights, int rate);

  // n samples of each channel's plane, at full scale 1.0.
  void Add(const float* const* planes, std::size_t n);

  // The energies (weighted mean squares) of the blocks measured so far that
  // pass the absolute gate. A block still short of 400 ms is not among them.
  const std::vector<double>& Blocks() const { return m_blocks; }

  // The gated loudness (LUFS) over the blocks of every list as one piece of
  // audio; null when no block passes the gates (silence, under 0.4 s).
  static std::optional<double> Integrated(const std::vector<const std::vector<double>*>& lists);

 private:
  struct Biquad {
    double b0, b1, b2, a1, a2;
  };
  // One channel's filter memory: two per biquad (transposed direct form II).
  struct Memory {
    double shelf1 = 0, shelf2 = 0, pass1 = 0, pass2 = 0;
  };

  template <int kGroup>
  double FilterGroup(const float* const* planes, std::size_t at, std::size_t n, int first);
  void CloseQuarter();

  Biquad m_shelf{}, m_pass{};
  std::vector<double> m_weights;
  std::vector<Memory> m_memory;
  std::size_t m_quarter;     // samples in 100 ms
  std::size_t m_filled = 0;  // samples in the open quarter
  double m_open = 0;         // weighted sum of squares of the open quarter
  double m_recent[3] = {};   // the three quarters closed last, newest first
  int m_closed = 0;          // quarters closed, counted up to 3
  std::vector<double> m_blocks;
};

}  // namespace tarnwick
