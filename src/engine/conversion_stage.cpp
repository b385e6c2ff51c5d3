#include "engine/conversion_stage.h"

namespace tarnwick {

bool ConversionStage::Prepare(int inChannels, int inRate, int inBits, int outChannels,
                              int outRate, int outBits) {
  m_stage.m_inChannels = inChannels;
  m_stage.m_inRate = inRate;
  m_stage.m_inBits = inBits;
  m_stage.m_outChannels = outChannels;
  m_stage.m_outRate = outRate;
  m_stage.m_outBits = outBits;
  if (!m_stage.Prepare()) return false;
  const std::size_t bytes =
      std::size_t{m_stage.OutputCapacity(kBlock)} * (outBits == 16 ? 2u : 1u);
  m_first.assign(bytes, 0);
  m_second.assign(outChannels == 2 ? bytes : 0, 0);
  return true;
}

std::uint32_t ConversionStage::Process(const void* left, const void* right, std::uint32_t n) {
  return m_stage.Process(left, right, n, m_first.data(),
                         m_second.empty() ? nullptr : m_second.data());
}

std::uint32_t ConversionStage::Flush() {
  return m_stage.Flush(m_first.data(), m_second.empty() ? nullptr : m_second.data());
}

}  // namespace tarnwick
