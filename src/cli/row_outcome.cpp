/*
 * Sorts a row into one outcome by its status text and whether it produced a file, and names the
 * outcomes for output.
 */
#include "cli/row_outcome.h"

#include "engine/status_texts.h"

namespace tarnwick {

RowOutcome OutcomeOf(const std::string& status, bool written, bool cancelled) {
  // Tested before `written`, because a row passed over by --update also has a target path and
  // would count as converted.
  if (status == kUpToDateText) return RowOutcome::UpToDate;
  if (written) return RowOutcome::Converted;
  if (status == kTargetExistsSkippedText || status == kSameAsOriginalText ||
      status == SkippedPairText())
    return RowOutcome::Skipped;
  // A row not started when Ctrl-C came has no status.
  if (status == kCancelledText || (cancelled && status.empty())) return RowOutcome::Cancelled;
  // Any status not recognised above counts as a failure.
  return RowOutcome::Failed;
}

const char* OutcomeName(RowOutcome outcome) {
  switch (outcome) {
    case RowOutcome::Converted: return "converted";
    case RowOutcome::Skipped: return "skipped";
    case RowOutcome::UpToDate: return "up to date";
    case RowOutcome::Failed: return "failed";
    case RowOutcome::Cancelled: return "cancelled";
  }
  return "";
}

}  // namespace tarnwick
