// The first packet of an Ogg logical stream, as an Opus reader judges it:
// an Opus identification header it can decode (channel mapping family 0 or
// 1), or why not, naming the codec of a stream that is Ogg but not Opus.
#pragma once

#include <opus/opusfile.h>  // TagLib has a header of that name too

#include <cstddef>
#include <string>

#include "platform/status.h"

namespace tarnwick {

// Channel mapping families whose channels have positions: 0 (mono or
// stereo) and 1 (Vorbis order, up to 8 channels).
inline constexpr int kMaxOpusMappingFamily = 1;

// Parses a beginning-of-stream packet. On success `head` holds it; else the
// reason ("an Ogg Vorbis stream, not Opus", "unsupported Opus channel
// mapping family 255 (0 and 1 are read)", "damaged Opus header", ...).
Status CheckOpusHead(const unsigned char* packet, std::size_t size, OpusHead& head);

// The reason given for a link whose header packet is not on a page of its
// own, or whose comment header is cut or out of sequence.
inline constexpr const char kDamagedOpusHeader[] = "damaged Opus header";

}  // namespace tarnwick
