// Where each channel of a source sounds, in the order the reader delivers
// its planar buffers.
#pragma once

#include <cstdint>
#include <vector>

namespace tarnwick {

// Speaker positions, in the order of the WAVE channel mask bits (bit 0 is
// kFrontLeft), then kUnknown for a channel no layout names.
enum class ChannelPosition : std::uint8_t {
  kFrontLeft,
  kFrontRight,
  kFrontCentre,
  kLowFrequency,
  kBackLeft,
  kBackRight,
  kFrontLeftOfCentre,
  kFrontRightOfCentre,
  kBackCentre,
  kSideLeft,
  kSideRight,
  kTopCentre,
  kTopFrontLeft,
  kTopFrontCentre,
  kTopFrontRight,
  kTopBackLeft,
  kTopBackCentre,
  kTopBackRight,
  kUnknown,
};

// One position per delivered channel; a one-channel source is kFrontCentre.
struct ChannelLayout {
  std::vector<ChannelPosition> positions;

  int Channels() const { return static_cast<int>(positions.size()); }
};

// The Vorbis I channel order for 1 to 8 channels; every channel of a larger
// count is kUnknown.
ChannelLayout VorbisLayout(int channels);

// A WAVE layout: the positions of the mask's set bits, lowest first, for as
// many channels as the mask names (the rest kUnknown). Mask 0 gives the
// default order for 1 to 8 channels; larger counts are kUnknown.
ChannelLayout WaveLayout(int channels, std::uint32_t mask);

// MPEG audio: one channel is mono, two are front left and right.
ChannelLayout Mp3Layout(int channels);

// FLAC's default order for 1 to 8 channels (that of WAVE, except that five
// and six channels have side surrounds and seven a back centre and side
// channels); other counts are kUnknown.
ChannelLayout FlacLayout(int channels);

// The WAVE channel mask of a layout: one bit per position, in the mask's
// bit order. 0 when a position is unknown, repeated, or out of mask order.
std::uint32_t WaveChannelMask(const ChannelLayout& layout);

// Puts a layout's channels in the WAVE mask's order: `order` becomes the
// source channel of each target channel, and the result is the mask of the
// sorted layout. Where a position is unknown or repeated the result is 0
// and `order` empty (the channels keep their own order).
std::uint32_t WaveOrder(const ChannelLayout& layout, std::vector<int>& order);

// For each position of `to`, the index of the channel of `from` that sounds
// there: the same position, else its side or back counterpart (a 5.1 with
// side surrounds is a 5.1 with back surrounds to a format that names only
// one pair). Empty when the counts differ or a position finds no channel,
// or finds one already taken.
std::vector<int> ChannelOrder(const ChannelLayout& from, const ChannelLayout& to);

}  // namespace tarnwick
