// The file list's facts of an MP3 file.
#pragma once

#include <string>

#include "engine/source_entry.h"

namespace tarnwick {

// Opens `path` with the MP3 reader and fills `entry` with its path, length
// (all ones when it cannot be told, and capped there), sample rate, bit rate
// in kbps and MPEG channel mode (0 stereo, 1 joint, 2 dual, 3 mono); the
// target path is left empty. False when the reader cannot open the file;
// `entry` is then unchanged and `reason` says why.
bool ProbeMp3File(const std::string& path, SourceEntry& entry, std::string& reason);

}  // namespace tarnwick
