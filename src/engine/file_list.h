// The file list's rules that need no window: probing a file for its row, the
// texts of a row, and the summary of files that could not be added.
#pragma once

#include <string>
#include <vector>

#include "engine/source_entry.h"

namespace tarnwick {

// The texts of columns 0..4 of a row.
struct RowTexts {
  std::string name;       // file-name part of the path
  std::string length;     // "%02d:%02d", minutes not limited to two digits
  std::string bitRate;    // "%d kbps"
  std::string frequency;  // "%d Hz"
  std::string channels;   // "Stereo", "Mono", a count, an MP3 channel mode, or empty
};

// The row texts of `entry`. A sample rate of 0 is replaced by 1 in the entry
// first, so the row never divides by zero.
RowTexts MakeRowTexts(SourceEntry& entry);

// Opens `path` with the reader of its extension (compared ignoring case) and
// fills `entry` from the stream facts: path, format, length, rate, bit rate
// and channel information, target path empty. False when no reader knows the
// extension or the reader cannot open the file; `entry` is then unchanged
// and `reason` says why.
bool ProbeFile(const std::string& path, SourceEntry& entry, std::string& reason);

// ProbeFile for an Ogg Vorbis file: the bit rate is the nominal one in kbps
// (truncated toward zero); where the header states none (0 or below), the
// average, the audio's bytes × 8 / duration, rounded; the channel
// information the channel count.
bool ProbeOggFile(const std::string& path, SourceEntry& entry, std::string& reason);

// The warning text naming the files that failed to be added: the first 10
// paths, one a line, then "<more files>..." when there were more, then how to
// get help. Empty when nothing failed.
std::string FailureSummary(const std::vector<std::string>& failedPaths,
                           const std::string& supportAddress);

}  // namespace tarnwick
