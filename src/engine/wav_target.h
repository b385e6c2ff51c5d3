// The WAV target: the source's format in automatic mode (8-bit sources
// widened to 16 bits; a surround source keeps every channel where it is not
// mixed down), else the WAV options' rate, channels and width (24-bit
// integers and 32-bit floats through the float path); the size checked
// against the file system's limits before the work; the LIST/INFO tag.
#pragma once

#include <memory>

#include "engine/target_writer.h"

namespace tarnwick {

std::unique_ptr<TargetWriter> MakeWavTarget();

}  // namespace tarnwick
