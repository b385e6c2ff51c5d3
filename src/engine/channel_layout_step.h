// The one place where a source's channels become the block the conversion
// stages and writers take. Readers deliver every channel of the source,
// planar, with its layout; this step chooses what goes on: one channel for
// a one-channel source, else two. A source of more than two channels is
// mixed down to two by channel position, or gives its first two channels
// when the user's options ask for that.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/channel_layout.h"
#include "options/conv_options.h"

namespace tarnwick {

// The block channel count for a source: 1 for a one-channel source, else 2.
// A one-channel target is made from these two by the later stages.
int BlockChannels(const ChannelLayout& layout);

// How a source of more than two channels becomes the block's two.
enum class SurroundRule {
  kFirstTwo,  // its first two channels, as they are
  kMixDown,   // every channel by its position, see ChannelLayoutStep
};

// MixSurroundDown of the options.
SurroundRule SurroundRuleOf(const ConvOptions& options);

// Owns the reader's planar buffers for one run and hands the block's
// channels on: First and Second are the reader's first two buffers, and a
// mix is written over them in place, so nothing is copied.
//
// The mix down, for more than two channels: front left and right (also
// left and right of centre) go to their side at full level; the centre
// positions (front, back, top) go to both sides at 0.7071 (-3 dB); every
// other left or right position (back, side, top) goes to its side at
// 0.7071; the LFE channel and channels of no known position are left out.
// All gains are then scaled by one factor, so that the larger of the two
// sides' gain sums is at most 1: the mix cannot exceed full scale for any
// input (scaling, not limiting), and a centred sound stays centred. A
// layout with no channel the mix takes (every position unknown) gives its
// first two channels.
//
// The block's channel count stays that of the layout the step was made
// with; a source whose layout changes on the way (the links of a chained
// Ogg file) tells the step with Follow, and each block is mixed by its own
// layout.
class ChannelLayoutStep {
 public:
  // Buffers for every channel of `layout`, or `bufferChannels` when that is
  // more (at least one), `samples` each, of `bits` per sample: 8 (unsigned),
  // 16, or 32 for floats.
  ChannelLayoutStep(const ChannelLayout& layout, std::uint32_t samples, int bits,
                    SurroundRule rule, int bufferChannels = 0);
  ChannelLayoutStep(const ChannelLayoutStep&) = delete;
  ChannelLayoutStep& operator=(const ChannelLayoutStep&) = delete;

  // One buffer per source channel, as the readers take them, in the step's
  // width (reinterpreted for 8-bit and float samples).
  std::int16_t* const* Channels() { return m_channels.data(); }
  void* const* Buffers() { return m_buffers.data(); }

  int BlockChannels() const { return m_blockChannels; }

  // The layout of the blocks read from now on (at most as many channels as
  // there are buffers). Remakes the gains only when it differs from the
  // last one, without allocating. A step whose block has one channel takes
  // channel 0 whatever the layout.
  void Follow(const ChannelLayout& layout);

  // After each read of `n` samples per channel: mixes the source's channels
  // into the block when the step mixes; nothing otherwise.
  void Mix(std::uint32_t n);

  // The block's channels after a read (and Mix): First always, Second when
  // BlockChannels is 2 (null otherwise). Both may be changed in place; they
  // stay the same buffers for the whole run.
  std::int16_t* First() const { return m_first; }
  std::int16_t* Second() const { return m_second; }

 private:
  // One source channel's share of each side.
  struct Gain {
    std::size_t channel;
    float left, right;
  };

  void MakeGains();
  template <typename Sample>
  void MixAs(std::uint32_t n);

  std::vector<float> m_storage;
  std::vector<std::int16_t*> m_channels;
  std::vector<void*> m_buffers;
  int m_blockChannels = 1;
  int m_bits = 16;
  SurroundRule m_rule;
  ChannelLayout m_layout;     // of the blocks now read
  std::vector<Gain> m_gains;  // empty when the step does not mix
  std::int16_t* m_first = nullptr;
  std::int16_t* m_second = nullptr;
};

}  // namespace tarnwick
