// How a converted row ended, read from its status text and whether it
// produced a file: what the summary line counts and --json's "status" says.
#pragma once

#include <string>

namespace tarnwick {

// The order the summary line counts them in.
enum class RowOutcome { Converted, Skipped, UpToDate, Failed, Cancelled };

// The status of a row --update passed over.
inline constexpr char kUpToDateText[] = "Target is up to date";

// `written`: the row has a target path after the batch.
RowOutcome OutcomeOf(const std::string& status, bool written, bool cancelled);

// "converted", "skipped", "up to date", "failed", "cancelled".
const char* OutcomeName(RowOutcome outcome);

}  // namespace tarnwick
