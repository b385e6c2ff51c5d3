// The Ogg Vorbis target: automatic settings (the source's rate brought into
// the encoder's range, the nearest bit rate it takes), the comments, and the
// end of stream on every path after the encoder started.
#pragma once

#include <memory>

#include "engine/target_writer.h"

namespace tarnwick {

std::unique_ptr<TargetWriter> MakeOggTarget();

}  // namespace tarnwick
