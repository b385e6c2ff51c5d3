// The conversion pipelines: one per source and target pair. Each converts
// `source` into `target` (the batch driver's empty temporary file beside the
// final target; the pipeline truncates and writes it), reports progress
// in the upper half of `progress`, honours its Cancel flag after each block,
// and returns true only when the target was written to its end. On failure
// the target is removed.
#pragma once

#include <functional>
#include <string>

#include "engine/window_seam.h"
#include "options/conv_options.h"

namespace tarnwick {

using Pipeline = std::function<bool(const std::string& source, const std::string& target,
                                    const ConvOptions& options, IProgressWindow& progress)>;

// The pipelines the batch driver dispatches to; an empty entry fails its row.
struct PipelineTable {
  Pipeline oggToOgg, wavToOgg, mp3ToOgg;
  Pipeline oggToMp3, oggToWav;
};

bool ConvertOggToMp3(const std::string& source, const std::string& target,
                     const ConvOptions& options, IProgressWindow& progress);
bool ConvertOggToWav(const std::string& source, const std::string& target,
                     const ConvOptions& options, IProgressWindow& progress);
bool ConvertOggToOgg(const std::string& source, const std::string& target,
                     const ConvOptions& options, IProgressWindow& progress);
bool ConvertMp3ToOgg(const std::string& source, const std::string& target,
                     const ConvOptions& options, IProgressWindow& progress);
bool ConvertWavToOgg(const std::string& source, const std::string& target,
                     const ConvOptions& options, IProgressWindow& progress);

// The table of every pipeline above.
PipelineTable DefaultPipelines();

}  // namespace tarnwick
