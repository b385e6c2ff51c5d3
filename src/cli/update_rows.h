// --update: only the rows whose target is missing or older than their
// source are converted (an older target is replaced); the others keep
// their target and say so.
#pragma once

#include <vector>

#include "engine/audio_format.h"
#include "engine/source_entry.h"
#include "engine/window_seam.h"
#include "options/conv_options.h"

namespace tarnwick {

// Converts `rows` (their entries in `entries`, as ConvertBatch takes them);
// with `update`, a row whose target is there and not older than its source
// is passed over: its status is kUpToDateText and its m_targetPath that
// target.
void ConvertRows(const std::vector<SourceEntry*>& entries, const std::vector<int>& rows,
                 AudioFormat target, const ConvOptions& options, IWindowHost& host, bool update);

}  // namespace tarnwick
