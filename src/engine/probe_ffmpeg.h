// The file list's facts of a file read through FFmpeg.
#pragma once

#include <string>

#include "engine/source_entry.h"

namespace tarnwick {

// Opens `path` with the FFmpeg-backed reader and fills `entry` with its
// path, length (the container's exact length where it states one, else
// FFmpeg's estimate; capped at the entry's range), sample rate, bit rate in
// kbps and channel count; the target path is left empty. False when the
// reader cannot open the file; `entry` is then unchanged and `reason` says
// why.
bool ProbeFfmpegFile(const std::string& path, SourceEntry& entry, std::string& reason);

}  // namespace tarnwick
