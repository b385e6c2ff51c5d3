/*
 * Turns an FFmpeg channel layout into a list of positions, one per channel in the same order, by
 * asking for each channel's name and mapping it with PositionOf.
 */
#include "formats/av_layout.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace tarnwick {
namespace {

using P = ChannelPosition;

P PositionOf(AVChannel channel) {
  // The cast holds only while both enumerations number these channels alike; the assertion below
  // ties down the last of them, so a position inserted earlier stops the build.
  if (channel >= AV_CHAN_FRONT_LEFT && channel <= AV_CHAN_TOP_BACK_RIGHT)
    return static_cast<P>(channel);  // the same order as the WAVE mask bits
  switch (channel) {
    case AV_CHAN_STEREO_LEFT:
      return P::kFrontLeft;
    case AV_CHAN_STEREO_RIGHT:
      return P::kFrontRight;
    case AV_CHAN_WIDE_LEFT:
    case AV_CHAN_SURROUND_DIRECT_LEFT:
      return P::kSideLeft;
    case AV_CHAN_WIDE_RIGHT:
    case AV_CHAN_SURROUND_DIRECT_RIGHT:
      return P::kSideRight;
    case AV_CHAN_LOW_FREQUENCY_2:
      return P::kLowFrequency;
    case AV_CHAN_TOP_SIDE_LEFT:
      return P::kTopFrontLeft;
    case AV_CHAN_TOP_SIDE_RIGHT:
      return P::kTopFrontRight;
    case AV_CHAN_BOTTOM_FRONT_CENTER:
      return P::kFrontCentre;
    case AV_CHAN_BOTTOM_FRONT_LEFT:
      return P::kFrontLeft;
    case AV_CHAN_BOTTOM_FRONT_RIGHT:
      return P::kFrontRight;
    default:
      return P::kUnknown;
  }
}

static_assert(static_cast<int>(P::kTopBackRight) == AV_CHAN_TOP_BACK_RIGHT,
              "the first positions follow FFmpeg's channel order");

}  // namespace

ChannelLayout LayoutOfAv(const AVChannelLayout& layout) {
  const int channels = layout.nb_channels;
  // Without an order there are no names to look up, so only the count is passed on, with an empty
  // mask.
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC) return WaveLayout(channels, 0);
  ChannelLayout result;
  // A negative count would turn into a huge size here; as zero it gives an empty layout.
  result.positions.reserve(static_cast<std::size_t>(channels > 0 ? channels : 0));
  for (int i = 0; i < channels; ++i)
    result.positions.push_back(
        PositionOf(av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(i))));
  return result;
}

}  // namespace tarnwick
