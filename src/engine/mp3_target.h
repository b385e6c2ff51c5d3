// The MP3 target: LAME resamples and changes the channel mode itself, so the
// stages only widen 8-bit sources, raise a source to an MPEG rate (in
// automatic mode, or one slower than 8 kHz), and follow the rate changes of
// a chained source; the
// automatic bit rate, the 48 kHz cap of MPEG audio, and the ID3v2 and ID3v1
// tags.
#pragma once

#include <memory>

#include "engine/target_writer.h"

namespace tarnwick {

std::unique_ptr<TargetWriter> MakeMp3Target();

}  // namespace tarnwick
