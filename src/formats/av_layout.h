// FFmpeg's channel layouts as the positions every source's channels are
// mixed down by.
#pragma once

#include "formats/channel_layout.h"

struct AVChannelLayout;

namespace tarnwick {

// One position per channel of `layout`, in its order. FFmpeg's first 18
// channels are the WAVE mask's positions; its further named ones go to the
// nearest of ours (a wide or direct-surround channel to its side, a second
// LFE to the LFE, a stereo downmix pair to front left and right). A layout
// that names no positions takes the WAVE default order for its count;
// ambisonic components and unnamed channels are kUnknown.
ChannelLayout LayoutOfAv(const AVChannelLayout& layout);

}  // namespace tarnwick
