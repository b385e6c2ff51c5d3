// The FLAC target: the source's rate, channels (every channel of a surround
// source, in WAVE order with its channel mask) and depth in automatic mode,
// or the rate and channels of the options; the compression level, the
// encoder's own check, the tag choice and amplification.
#pragma once

#include <memory>

#include "engine/target_writer.h"
#include "formats/sample_format.h"

namespace tarnwick {

std::unique_ptr<TargetWriter> MakeFlacTarget();

// The bits per sample of a FLAC target in automatic mode: 16 from a lossy
// source (whatever its decoder delivers), else an integer source's depth up
// to 24, 24 from floats.
int AutomaticFlacDepth(const SampleFormat& source, bool lossy);

}  // namespace tarnwick
