// The Ogg Opus target: automatic settings (64 kbps per channel, the
// source's channels), the stored bit rate, channels and bit-rate management
// otherwise, the comments by the Ogg rules with the Opus tag choice, and
// the source's rate handed to the encoder (libopusenc resamples to 48 kHz
// and records the rate in the header).
#pragma once

#include <memory>

#include "engine/target_writer.h"

namespace tarnwick {

std::unique_ptr<TargetWriter> MakeOpusTarget();

}  // namespace tarnwick
