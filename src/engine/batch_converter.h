// The batch driver: converts list rows to one target format on worker
// threads, writing each row's Status text and driving the progress window
// from the caller's thread.
#pragma once

#include <string>
#include <vector>

#include "engine/audio_format.h"
#include "engine/batch_progress.h"
#include "engine/pipelines.h"
#include "engine/source_entry.h"
#include "engine/status_texts.h"
#include "engine/window_seam.h"
#include "options/conv_options.h"

namespace tarnwick {

// The pipeline for a pair through `convert`, or empty when the pair is not
// offered (`skipped` set: without ConvertAllPairs, `allPairs`, WAV and MP3
// sources are offered only the Ogg target) or a format is unknown or the
// target cannot be written (`skipped` cleared).
Pipeline ChoosePipeline(const Converter& convert, AudioFormat target, AudioFormat source,
                        bool& skipped, bool allPairs = true);

// Converts entries[i], shown in list row rows[i]. Every row converts on a
// worker thread, as many at once as options.SimultaneousConversions allows
// (one after another when it is 1), while this thread makes every call into
// `host` and its windows and pumps it between looks at the rows. Rows start
// in list order: each row's target name is decided on this thread before it
// starts and held until it ended, so names come out as in a one-at-a-time
// run. One at a time, each row's turn steps the lower bar and its progress
// shows on the upper line; with several, every running row reads
// "Converting...", the lower bar counts finished rows and the upper line and
// bar show the running ones together. Cancel stops every running row and
// starts no further one. Every pipeline writes into a temporary file beside
// the target, which takes the target's name only when the row succeeded: a
// failed row never changes an existing file. After the call an entry's
// m_targetPath is non-empty exactly when its row produced that file. Rows not
// started when Cancel was pressed are untouched.
// Both arrays must have the same length; extra elements of the longer one
// are ignored.
void ConvertBatch(const std::vector<SourceEntry*>& entries, const std::vector<int>& rows,
                  AudioFormat target, const ConvOptions& options, IWindowHost& host,
                  const Converter& convert = DefaultConverter());

}  // namespace tarnwick
