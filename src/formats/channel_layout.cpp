/*
 * Builds the list of speaker positions for the channel orders of Vorbis, WAVE, MPEG audio and
 * FLAC, and works out how to reorder channels from one list to another. The layout functions share
 * one helper that marks channels without a named place as kUnknown. Masks are read and written
 * through the numeric value of ChannelPosition, which is its bit number, so the order of that enum
 * must not change. An empty order or a mask of 0 is how the reordering functions report that no
 * mapping exists.
 */
#include "formats/channel_layout.h"

#include <algorithm>
#include <numeric>

namespace tarnwick {
namespace {

using P = ChannelPosition;
constexpr int kNamedCounts = 8;
// kUnknown comes last in the enum, so its value, 18, is also the number of positions a mask can
// name.
constexpr int kMaskBits = static_cast<int>(P::kUnknown);

// `channels` positions: the first taken from `order` (which lists
// `known` of them), the rest kUnknown.
ChannelLayout Positions(int channels, const P* order, int known) {
  ChannelLayout layout;
  // A negative count gives an empty layout. With `known` 0 the loop never runs, so `order` may be
  // null.
  layout.positions.assign(static_cast<std::size_t>(std::max(channels, 0)), P::kUnknown);
  for (int i = 0; i < std::min(channels, known); ++i)
    layout.positions[static_cast<std::size_t>(i)] = order[i];
  return layout;
}

}  // namespace

ChannelLayout VorbisLayout(int channels) {
  // Row n - 1 serves n channels. Shorter rows are filled up with value 0, which is kFrontLeft, so
  // only the first n entries of a row mean anything.
  static const P kOrders[kNamedCounts][kNamedCounts] = {
      {P::kFrontCentre},
      {P::kFrontLeft, P::kFrontRight},
      {P::kFrontLeft, P::kFrontCentre, P::kFrontRight},
      {P::kFrontLeft, P::kFrontRight, P::kBackLeft, P::kBackRight},
      {P::kFrontLeft, P::kFrontCentre, P::kFrontRight, P::kBackLeft, P::kBackRight},
      {P::kFrontLeft, P::kFrontCentre, P::kFrontRight, P::kBackLeft, P::kBackRight,
       P::kLowFrequency},
      {P::kFrontLeft, P::kFrontCentre, P::kFrontRight, P::kSideLeft, P::kSideRight, P::kBackCentre,
       P::kLowFrequency},
      {P::kFrontLeft, P::kFrontCentre, P::kFrontRight, P::kSideLeft, P::kSideRight, P::kBackLeft,
       P::kBackRight, P::kLowFrequency},
  };
  if (channels < 1 || channels > kNamedCounts) return Positions(channels, nullptr, 0);
  return Positions(channels, kOrders[channels - 1], channels);
}

ChannelLayout WaveLayout(int channels, std::uint32_t mask) {
  static const P kDefaults[kNamedCounts][kNamedCounts] = {
      {P::kFrontCentre},
      {P::kFrontLeft, P::kFrontRight},
      {P::kFrontLeft, P::kFrontRight, P::kFrontCentre},
      {P::kFrontLeft, P::kFrontRight, P::kBackLeft, P::kBackRight},
      {P::kFrontLeft, P::kFrontRight, P::kFrontCentre, P::kBackLeft, P::kBackRight},
      {P::kFrontLeft, P::kFrontRight, P::kFrontCentre, P::kLowFrequency, P::kBackLeft,
       P::kBackRight},
      {P::kFrontLeft, P::kFrontRight, P::kFrontCentre, P::kLowFrequency, P::kBackLeft,
       P::kBackRight, P::kBackCentre},
      {P::kFrontLeft, P::kFrontRight, P::kFrontCentre, P::kLowFrequency, P::kBackLeft,
       P::kBackRight, P::kSideLeft, P::kSideRight},
  };
  // Only a mask of exactly 0 selects the defaults; a mask with nothing but bits from 18 up leaves
  // all channels kUnknown.
  if (mask == 0) {
    if (channels < 1 || channels > kNamedCounts) return Positions(channels, nullptr, 0);
    return Positions(channels, kDefaults[channels - 1], channels);
  }
  P named[kMaskBits];
  int known = 0;
  // Mask 0x3F names bits 0 to 5: six channels get front left, front right, centre, low frequency,
  // back left and back right. With eight channels the last two are kUnknown, and with two only the
  // first two names are used.
  for (int bit = 0; bit < kMaskBits; ++bit)
    if (mask & (std::uint32_t{1} << bit)) named[known++] = static_cast<P>(bit);
  return Positions(channels, named, known);
}

ChannelLayout Mp3Layout(int channels) { return WaveLayout(channels, 0); }

ChannelLayout FlacLayout(int channels) {
  // The surround pairs of five to seven channels are side ones, as flac 1.4
  // and FFmpeg read a file without a channel mask.
  static const P kFive[] = {P::kFrontLeft, P::kFrontRight, P::kFrontCentre, P::kSideLeft,
                            P::kSideRight};
  static const P kSix[] = {P::kFrontLeft,    P::kFrontRight, P::kFrontCentre,
                           P::kLowFrequency, P::kSideLeft,   P::kSideRight};
  static const P kSeven[] = {P::kFrontLeft,  P::kFrontRight, P::kFrontCentre, P::kLowFrequency,
                             P::kBackCentre, P::kSideLeft,   P::kSideRight};
  switch (channels) {
    case 5: return Positions(channels, kFive, channels);
    case 6: return Positions(channels, kSix, channels);
    case 7: return Positions(channels, kSeven, channels);
    default: return WaveLayout(channels, 0);
  }
}

// From FLAC's six channels to Vorbis' six, the exact pass gives 0, 2, 1, -1, -1, 3; the side pair
// then fills the back places, and the result is 0, 2, 1, 4, 5, 3.
std::vector<int> ChannelOrder(const ChannelLayout& from, const ChannelLayout& to) {
  if (from.Channels() != to.Channels()) return {};
  const auto counterpart = [](P p) {
    switch (p) {
      case P::kSideLeft: return P::kBackLeft;
      case P::kSideRight: return P::kBackRight;
      case P::kBackLeft: return P::kSideLeft;
      case P::kBackRight: return P::kSideRight;
      default: return P::kUnknown;
    }
  };
  std::vector<int> order(to.positions.size(), -1);
  std::vector<bool> taken(from.positions.size(), false);
  const auto find = [&](P wanted) {
    // Unknown never matches unknown, so a layout holding such a channel has no order to or from
    // it.
    if (wanted == P::kUnknown) return -1;
    for (std::size_t k = 0; k < from.positions.size(); ++k)
      if (!taken[k] && from.positions[k] == wanted) return static_cast<int>(k);
    return -1;
  };
  // Exact positions first, so a counterpart never takes a channel that
  // sounds exactly where a later position wants it.
  for (std::size_t i = 0; i < to.positions.size(); ++i) {
    order[i] = find(to.positions[i]);
    if (order[i] >= 0) taken[static_cast<std::size_t>(order[i])] = true;
  }
  for (std::size_t i = 0; i < to.positions.size(); ++i) {
    // Places filled by the exact pass stay; only the gaps try the side or back counterpart, and
    // one gap left open voids the whole order.
    if (order[i] >= 0) continue;
    order[i] = find(counterpart(to.positions[i]));
    if (order[i] < 0) return {};
    taken[static_cast<std::size_t>(order[i])] = true;
  }
  return order;
}

std::uint32_t WaveChannelMask(const ChannelLayout& layout) {
  std::uint32_t mask = 0;
  int last = -1;
  for (const P position : layout.positions) {
    const int bit = static_cast<int>(position);
    // Each bit must be higher than the last, which refuses repeats and wrong order alike: Vorbis'
    // left, centre, right is bits 0, 2, 1 and gives 0.
    if (position == P::kUnknown || bit <= last) return 0;
    mask |= std::uint32_t{1} << bit;
    last = bit;
  }
  return mask;
}

// For Vorbis' three channels `order` becomes 0, 2, 1 and the mask 7: the second target channel is
// fed from source channel 2.
std::uint32_t WaveOrder(const ChannelLayout& layout, std::vector<int>& order) {
  order.resize(layout.positions.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return layout.positions[static_cast<std::size_t>(a)] <
           layout.positions[static_cast<std::size_t>(b)];
  });
  ChannelLayout sorted;
  for (const int k : order) sorted.positions.push_back(layout.positions[static_cast<std::size_t>(k)]);
  // The positions are in ascending order by now, so for a layout with channels a 0 here can only
  // mean an unknown or repeated position.
  const std::uint32_t mask = WaveChannelMask(sorted);
  if (mask == 0) order.clear();
  return mask;
}

}  // namespace tarnwick
