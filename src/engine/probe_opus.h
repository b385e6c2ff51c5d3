// The file list's facts of an Ogg Opus file.
#pragma once

#include <string>

#include "engine/source_entry.h"

namespace tarnwick {

// Opens `path` with the Opus reader (comments passed over) and fills
// `entry` with its path, length at 48 kHz, 48000 Hz, the average bit rate
// and the first link's channel count; the target path is left empty. False
// when the reader cannot open the file; `entry` is then unchanged and
// `reason` says why.
bool ProbeOpusFile(const std::string& path, SourceEntry& entry, std::string& reason);

}  // namespace tarnwick
