#include "engine/channel_layout_step.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>

namespace tarnwick {
namespace {

using P = ChannelPosition;

struct SideGains {
  float left, right;
};

// A position's share of each side before scaling (see ChannelLayoutStep).
SideGains GainsOf(ChannelPosition position) {
  constexpr float kHalfPower = 0.70710678f;  // -3 dB
  switch (position) {
    case P::kFrontLeft:
    case P::kFrontLeftOfCentre: return {1.0f, 0.0f};
    case P::kFrontRight:
    case P::kFrontRightOfCentre: return {0.0f, 1.0f};
    case P::kFrontCentre:
    case P::kBackCentre:
    case P::kTopCentre:
    case P::kTopFrontCentre:
    case P::kTopBackCentre: return {kHalfPower, kHalfPower};
    case P::kBackLeft:
    case P::kSideLeft:
    case P::kTopFrontLeft:
    case P::kTopBackLeft: return {kHalfPower, 0.0f};
    case P::kBackRight:
    case P::kSideRight:
    case P::kTopFrontRight:
    case P::kTopBackRight: return {0.0f, kHalfPower};
    case P::kLowFrequency:
    case P::kUnknown: break;
  }
  return {0.0f, 0.0f};
}

}  // namespace

int BlockChannels(const ChannelLayout& layout) { return layout.Channels() < 2 ? 1 : 2; }

SurroundRule SurroundRuleOf(const ConvOptions& options) {
  return options.MixSurroundDown != 0 ? SurroundRule::kMixDown : SurroundRule::kFirstTwo;
}

ChannelLayoutStep::ChannelLayoutStep(const ChannelLayout& layout, std::uint32_t samples, int bits,
                                     SurroundRule rule, int bufferChannels)
    : m_blockChannels(tarnwick::BlockChannels(layout)), m_bits(bits), m_rule(rule) {
  const std::size_t count =
      static_cast<std::size_t>(std::max({layout.Channels(), bufferChannels, 1}));
  // Four bytes a sample: room for floats, the widest samples a step mixes.
  m_storage.assign(count * samples, 0.0f);
  for (std::size_t k = 0; k < count; ++k) {
    m_channels.push_back(reinterpret_cast<std::int16_t*>(m_storage.data() + k * samples));
    m_buffers.push_back(m_channels.back());
  }
  m_first = m_channels[0];
  m_second = m_blockChannels == 2 ? m_channels[1] : nullptr;
  // Room for the widest layout, so that Follow never allocates.
  m_layout.positions.reserve(count);
  m_gains.reserve(count);
  Follow(layout);
}

void ChannelLayoutStep::Follow(const ChannelLayout& layout) {
  if (layout.positions == m_layout.positions) return;
  const auto count = static_cast<std::ptrdiff_t>(
      std::min(layout.positions.size(), m_channels.size()));
  m_layout.positions.assign(layout.positions.begin(), layout.positions.begin() + count);
  MakeGains();
}

void ChannelLayoutStep::MakeGains() {
  m_gains.clear();
  const std::size_t count = m_layout.positions.size();
  if (m_rule != SurroundRule::kMixDown || count <= 2 || m_blockChannels != 2) return;

  float leftSum = 0.0f, rightSum = 0.0f;
  for (std::size_t k = 0; k < count; ++k) {
    const SideGains g = GainsOf(m_layout.positions[k]);
    if (g.left == 0.0f && g.right == 0.0f) continue;
    m_gains.push_back({k, g.left, g.right});
    leftSum += g.left;
    rightSum += g.right;
  }
  // No channel the mix takes leaves no gains: the first two, as they are.
  const float scale = 1.0f / std::max({leftSum, rightSum, 1.0f});
  for (Gain& g : m_gains) {
    g.left *= scale;
    g.right *= scale;
  }
}

void ChannelLayoutStep::Mix(std::uint32_t n) {
  if (m_gains.empty()) return;
  if (m_bits == 8) {
    MixAs<std::uint8_t>(n);
  } else if (m_bits == 32) {
    MixAs<float>(n);
  } else {
    MixAs<std::int16_t>(n);
  }
}

template <typename Sample>
void ChannelLayoutStep::MixAs(std::uint32_t n) {
  // Unsigned 8-bit WAV samples are silent at 128.
  constexpr float kZero = std::is_same_v<Sample, std::uint8_t> ? 128.0f : 0.0f;
  // Gains summing to at most 1 keep every result in range; the clamp only
  // guards the float rounding of that sum. Float samples keep the sum. The
  // mix is written over the first two channels: each sample is read from
  // every channel before its place is written.
  const auto store = [&](float value) {
    if constexpr (std::is_floating_point_v<Sample>) {
      return value;
    } else {
      constexpr long kLow = std::numeric_limits<Sample>::min();
      constexpr long kHigh = std::numeric_limits<Sample>::max();
      return static_cast<Sample>(std::clamp(std::lrint(value + kZero), kLow, kHigh));
    }
  };
  auto* const left = reinterpret_cast<Sample*>(m_first);
  auto* const right = reinterpret_cast<Sample*>(m_second);
  for (std::uint32_t i = 0; i < n; ++i) {
    float l = 0.0f, r = 0.0f;
    for (const Gain& g : m_gains) {
      const Sample* const source = reinterpret_cast<const Sample*>(m_channels[g.channel]);
      const float x = static_cast<float>(source[i]) - kZero;
      l += g.left * x;
      r += g.right * x;
    }
    left[i] = store(l);
    right[i] = store(r);
  }
}

}  // namespace tarnwick
