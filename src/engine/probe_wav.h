// The file list's facts of a WAV file.
#pragma once

#include <string>

#include "engine/source_entry.h"

namespace tarnwick {

// Opens `path` with the WAV reader and fills `entry` with its path, length,
// sample rate, bit rate (record channels x bits x rate / 1000, with the
// delivered width when the record gives 0 bits) and the record's channel
// count; the target path is left empty. False when the reader cannot open
// the file; `entry` is then unchanged and `reason` says why.
bool ProbeWavFile(const std::string& path, SourceEntry& entry, std::string& reason);

}  // namespace tarnwick
