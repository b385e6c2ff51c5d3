// The conversion pipelines: one per source and target pair. Each converts
// `source` into `target` (the batch driver's empty temporary file beside the
// final target; the pipeline truncates and writes it), reports progress
// through `control`, honours its Cancel flag after each block, records the
// reason of a failure there,
// and returns true only when the target was written to its end. On failure
// the target is removed.
#pragma once

#include <functional>
#include <string>

#include "engine/row_control.h"
#include "options/conv_options.h"

namespace tarnwick {

using Pipeline = std::function<bool(const std::string& source, const std::string& target,
                                    const ConvOptions& options, RowControl& control)>;

// The pipelines the batch driver dispatches to; an empty entry fails its row.
struct PipelineTable {
  Pipeline oggToOgg, wavToOgg, mp3ToOgg;
  Pipeline oggToMp3, oggToWav;
  Pipeline wavToMp3, mp3ToMp3, mp3ToWav, wavToWav;
};

bool ConvertOggToMp3(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control);
bool ConvertOggToWav(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control);
bool ConvertWavToMp3(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control);
bool ConvertMp3ToMp3(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control);
bool ConvertMp3ToWav(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control);
bool ConvertWavToWav(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control);
bool ConvertOggToOgg(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control);
bool ConvertMp3ToOgg(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control);
bool ConvertWavToOgg(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control);

// The table of every pipeline above.
PipelineTable DefaultPipelines();

}  // namespace tarnwick
