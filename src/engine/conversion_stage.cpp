/*
 * Puts a resampler between source and target only when their formats differ; otherwise m_stage
 * stays empty and Process and Flush return 0. Both write to the start of the same buffers, so each
 * result must be used before the next call.
 */
#include "engine/conversion_stage.h"

namespace tarnwick {

bool ConversionStage::Prepare(int inChannels, int inRate, int inBits, int outChannels,
                              int outRate, int outBits) {
  // Kept even when no stage is made, since FollowRate compares and reuses them.
  m_inChannels = inChannels;
  m_inRate = inRate;
  m_inBits = inBits;
  m_outChannels = outChannels;
  m_outRate = outRate;
  m_outBits = outBits;
  m_stage.reset();
  if (inChannels == outChannels && inRate == outRate && inBits == outBits) return true;
  CResampler& stage = m_stage.emplace();
  stage.m_inChannels = inChannels;
  stage.m_inRate = inRate;
  stage.m_inBits = inBits;
  stage.m_outChannels = outChannels;
  stage.m_outRate = outRate;
  stage.m_outBits = outBits;
  if (!stage.Prepare()) {
    m_stage.reset();
    return false;
  }
  // Bytes per channel: a capacity of 1000 samples takes 2000 at 16 bits.
  const std::size_t bytes =
      std::size_t{stage.OutputCapacity(kBlock)} * (outBits == 32 ? 4u : outBits == 16 ? 2u : 1u);
  m_first.assign(bytes, 0);
  // Empty for one output channel, so Process and Flush pass null.
  m_second.assign(outChannels == 2 ? bytes : 0, 0);
  return true;
}

std::uint32_t ConversionStage::Process(const void* left, const void* right, std::uint32_t n) {
  if (!m_stage) return 0;
  return m_stage->Process(left, right, n, m_first.data(),
                          m_second.empty() ? nullptr : m_second.data());
}

std::uint32_t ConversionStage::Flush() {
  if (!m_stage) return 0;
  return m_stage->Flush(m_first.data(), m_second.empty() ? nullptr : m_second.data());
}

}  // namespace tarnwick
