// The one table of source formats: which extensions a format has, how its
// files are probed for the list, and which pipeline converts it to each
// target. The collector, the file list, the batch dispatch, the command line
// and the tag rules all read it; adding a format is one row here.
#pragma once

#include <string>
#include <string_view>

#include "engine/audio_format.h"
#include "engine/pipelines.h"
#include "engine/source_entry.h"

namespace tarnwick {

struct SourceFormat {
  AudioFormat format;
  const char* name;                // "OGG", "MP3", "WAV": texts of the progress window
  const char* extension;           // with its dot, lower case: what targets are named with
  const char* const* extensions;   // every extension admitted, null-terminated
  // Fills `entry` with the file's facts; on failure `reason` says why.
  bool (*probe)(const std::string& path, SourceEntry& entry, std::string& reason);
  // The pipeline per target in `table`, or null when the pair is not offered.
  Pipeline PipelineTable::*toOgg;
  Pipeline PipelineTable::*toMp3;
  Pipeline PipelineTable::*toWav;
  // toMp3 and toWav are offered only while ConvertAllPairs is set; without
  // it those pairs are skipped.
  bool mp3AndWavByOption;
};

// The formats in the order a folder's files are collected.
const SourceFormat* SourceFormatsBegin();
const SourceFormat* SourceFormatsEnd();

// The format a path's extension (compared ignoring ASCII case) belongs to;
// null when none does.
const SourceFormat* FormatOfPath(std::string_view path);
// The row of a format code; null for a code outside the table.
const SourceFormat* FormatOf(AudioFormat format);
// The target format a batch writes for a target code: any code other than
// Ogg and MP3 means WAV.
const SourceFormat& TargetFormat(AudioFormat target);

}  // namespace tarnwick
