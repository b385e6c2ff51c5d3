// The one place where a source's channels become the block the conversion
// stages and writers take. Readers deliver every channel of the source,
// planar, with its layout; this step chooses what goes on: one channel for
// a one-channel source, else two, today the source's first two channels.
// Any mixing of more channels down to these belongs here and nowhere else.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/channel_layout.h"

namespace tarnwick {

// The block channel count for a source: 1 for a one-channel source, else 2.
int BlockChannels(const ChannelLayout& layout);

// Owns the reader's planar buffers for one run and hands the block's
// channels on. Taking the first two channels copies nothing: First and
// Second point into the reader's buffers.
class ChannelLayoutStep {
 public:
  // Buffers for every channel of `layout` (at least one), `samples` each.
  ChannelLayoutStep(const ChannelLayout& layout, std::uint32_t samples);

  // One buffer per source channel, as the readers take them. 16-bit
  // samples, or unsigned 8-bit ones for an 8-bit WAV source.
  std::int16_t* const* Channels() { return m_channels.data(); }
  void* const* Buffers() { return m_buffers.data(); }

  int BlockChannels() const { return m_blockChannels; }

  // The block's channels after a read: First always, Second when
  // BlockChannels is 2 (null otherwise). Both may be changed in place.
  std::int16_t* First() const { return m_channels[0]; }
  std::int16_t* Second() const { return m_blockChannels == 2 ? m_channels[1] : nullptr; }

 private:
  std::vector<std::int16_t> m_storage;
  std::vector<std::int16_t*> m_channels;
  std::vector<void*> m_buffers;
  int m_blockChannels = 1;
};

}  // namespace tarnwick
