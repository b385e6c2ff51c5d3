// How a converted row ended, read from its status text and whether it
// produced a file: what the summary line counts and --json's "status" says.
#pragma once

#include <string>

namespace tarnwick {

enum class RowOutcome { Converted, Skipped, Failed, Cancelled };

// `written`: the row has a target path after the batch.
RowOutcome OutcomeOf(const std::string& status, bool written, bool cancelled);

// "converted", "skipped", "failed", "cancelled".
const char* OutcomeName(RowOutcome outcome);

}  // namespace tarnwick
