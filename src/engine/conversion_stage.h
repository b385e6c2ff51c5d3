// The optional conversion stage of a pipeline: a CResampler with its output
// buffers, sized once for blocks of up to kBlock samples per channel.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/resampler.h"

namespace tarnwick {

class ConversionStage {
 public:
  static constexpr std::uint32_t kBlock = 1152;

  // Sets the formats, prepares the converters and sizes the output buffers.
  // False when the stage cannot be prepared.
  bool Prepare(int inChannels, int inRate, int inBits, int outChannels, int outRate, int outBits);

  // Converts one block; returns the samples per channel now in First() and
  // Second() (Second() only for two output channels).
  std::uint32_t Process(const void* left, const void* right, std::uint32_t n);
  // After the last block: what the converters still hold, in the same
  // buffers; call until it returns 0.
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
  int OutBits() const { return m_stage.m_outBits; }

 private:
  CResampler m_stage;
  std::vector<std::uint8_t> m_first, m_second;
};

}  // namespace tarnwick
