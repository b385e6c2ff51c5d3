// The one conversion pipeline: the source format's reader, the channel
// layout step, the conversion stage (rate, channels, sample width),
// amplification and the target format's writer, on the block loop. It
// converts `source` into `target` (the batch driver's empty temporary file
// beside the final target; the writer truncates and writes it), reports
// progress through `control`, honours its Cancel flag after each block,
// records the reason of a failure there, and returns true only when the
// target was written to its end. On failure the target is removed.
#pragma once

#include <functional>
#include <string>

#include "engine/audio_format.h"
#include "engine/row_control.h"
#include "options/conv_options.h"

namespace tarnwick {

struct FormatRow;
class LoudnessMeter;

// Converts a file of format `from` into a target of format `to`.
bool ConvertFile(const FormatRow& from, const FormatRow& to, const std::string& source,
                 const std::string& target, const ConvOptions& options, RowControl& control);

// The first pass of normalising: reads `source` as floats through the
// channel layout step and the conversion stage to `shape`, and adds every
// block to `meter`: what a target of one or two channels receives before
// its gain, or every channel by its position where a target of format `to`
// takes them all. Progress and Cancel go through `control` as a
// conversion's do; false, with the reason recorded there, when the source
// could not be read to its end.
bool MeasureSource(const FormatRow& from, const std::string& source, const ConvOptions& options,
                   RowControl& control, LoudnessMeter& meter, const FormatRow* to = nullptr,
                   MeasuredShape shape = {});

// One row's conversion from a source path into a target path.
using Pipeline = std::function<bool(const std::string& source, const std::string& target,
                                    const ConvOptions& options, RowControl& control)>;

// What the batch driver converts a row with: ConvertFile through the
// registry by default; tests put their own in its place.
using Converter =
    std::function<bool(AudioFormat from, AudioFormat to, const std::string& source,
                       const std::string& target, const ConvOptions& options, RowControl& control)>;

// The registry's formats through ConvertFile; an unknown code fails its row.
Converter DefaultConverter();

}  // namespace tarnwick
