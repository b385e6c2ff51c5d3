// The optional conversion stage of a pipeline: a CResampler with its output
// buffers, sized once for blocks of up to kBlock samples per channel. It
// stands aside (Active false) while the source's format is the target's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/resampler.h"

namespace tarnwick {

class ConversionStage {
 public:
  static constexpr std::uint32_t kBlock = 1152;

  // Sets the formats; when they differ, prepares the converters and sizes
  // the output buffers, and the stage is active. False when the stage cannot
  // be prepared.
  bool Prepare(int inChannels, int inRate, int inBits, int outChannels, int outRate, int outBits);

  // Whether blocks must go through Process (the formats differ).
  bool Active() const { return m_stage.has_value(); }

  // A source whose rate changes between blocks (the links of a chained Ogg
  // file): at a change, what the stage holds for the old rate is drained
  // through `write(m)` (so that part keeps its own length), and the stage is
  // set up anew from `inRate` to the same output. False when a write fails
  // or the new stage cannot be prepared.
  template <typename Write>
  bool FollowRate(int inRate, Write&& write) {
    if (inRate == m_inRate) return true;
    if (!Drain(write)) return false;
    return Prepare(m_inChannels, inRate, m_inBits, m_outChannels, m_outRate, m_outBits);
  }

  // Converts one block (the stage must be active); returns the samples per
  // channel now in First() and Second() (Second() only for two output
  // channels).
  std::uint32_t Process(const void* left, const void* right, std::uint32_t n);
  // After the last block: what the converters still hold, in the same
  // buffers; call until it returns 0. 0 at once when the stage is not active.
  std::uint32_t Flush();
  // Flushes until nothing is left, handing each piece's count to
  // `write(m)`; false as soon as a write fails.
  template <typename Write>
  bool Drain(Write&& write) {
    while (const std::uint32_t m = Flush()) {
      if (!write(m)) return false;
    }
    return true;
  }

  const void* First() const { return m_first.data(); }
  const void* Second() const { return m_second.data(); }
  int OutBits() const { return m_outBits; }

 private:
  std::optional<CResampler> m_stage;
  int m_inChannels = 0, m_inRate = 0, m_inBits = 0;
  int m_outChannels = 0, m_outRate = 0, m_outBits = 0;
  std::vector<std::uint8_t> m_first, m_second;
};

}  // namespace tarnwick
