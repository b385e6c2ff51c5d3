#include "engine/channel_layout_step.h"

#include <algorithm>

namespace tarnwick {

int BlockChannels(const ChannelLayout& layout) { return layout.Channels() < 2 ? 1 : 2; }

ChannelLayoutStep::ChannelLayoutStep(const ChannelLayout& layout, std::uint32_t samples)
    : m_blockChannels(tarnwick::BlockChannels(layout)) {
  const std::size_t count = static_cast<std::size_t>(std::max(layout.Channels(), 1));
  m_storage.assign(count * samples, 0);
  for (std::size_t k = 0; k < count; ++k) {
    m_channels.push_back(m_storage.data() + k * samples);
    m_buffers.push_back(m_channels.back());
  }
}

}  // namespace tarnwick
