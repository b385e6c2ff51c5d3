// The file list's facts of a FLAC file.
#pragma once

#include <string>

#include "engine/source_entry.h"

namespace tarnwick {

// Opens `path` with the FLAC reader and fills `entry` with its path, rate,
// channel count, length (from STREAMINFO; counted frame by frame when the
// stream states none; at most 2^32 - 1) and bit rate (the audio's bytes,
// from the first frame to the end of the file, × 8 / its duration); the
// target path is left empty. False when the reader cannot open the file;
// `entry` is then unchanged and `reason` says why.
bool ProbeFlacFile(const std::string& path, SourceEntry& entry, std::string& reason);

}  // namespace tarnwick
