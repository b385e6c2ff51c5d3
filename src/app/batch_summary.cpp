/*
 * Sorts a row's last Status text into an outcome, counts outcomes in a tally and words the tally
 * as one sentence.
 */
#include "app/batch_summary.h"

#include "engine/status_texts.h"

namespace tarnwick::app {

RowOutcome OutcomeOf(const std::string& status, bool written) {
  // Checked first, so a row that wrote its file counts as converted whatever its text says.
  if (written) return RowOutcome::kConverted;
  if (status.empty() || status == kConvertingText || status == kCancelledText) {
    return RowOutcome::kCancelled;
  }
  if (status == kTargetExistsSkippedText || status == SkippedPairText()) {
    return RowOutcome::kSkipped;
  }
  // A text not matched above counts as a failure, so a new wording for skipped or cancelled rows
  // has to be added to the tests before this.
  return RowOutcome::kFailed;
}

void BatchTally::Count(RowOutcome outcome) {
  switch (outcome) {
    case RowOutcome::kConverted:
      ++converted;
      break;
    case RowOutcome::kSkipped:
      ++skipped;
      break;
    case RowOutcome::kFailed:
      ++failed;
      break;
    case RowOutcome::kCancelled:
      ++cancelled;
      break;
  }
}

QString BatchSummaryText(const BatchTally& tally) {
  // Rounds to the nearest second: 12499 ms gives 12, 12500 ms gives 13.
  const std::int64_t seconds = (tally.elapsedMs + 500) / 1000;
  const auto two = [](std::int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QChar('0')); };
  // 3725 seconds read 1:02:05, since 3725 / 60 % 60 is 2 and 3725 % 60 is 5.
  const QString time = seconds >= 3600
                           ? QStringLiteral("%1:%2:%3")
                                 .arg(seconds / 3600)
                                 .arg(two(seconds / 60 % 60), two(seconds % 60))
                           : QStringLiteral("%1:%2").arg(seconds / 60).arg(two(seconds % 60));
  QString text = QStringLiteral("%1 converted, %2 skipped, %3 failed")
                     .arg(tally.converted)
                     .arg(tally.skipped)
                     .arg(tally.failed);
  if (tally.cancelled > 0) text += QStringLiteral(", %1 cancelled").arg(tally.cancelled);
  return text + QStringLiteral(" in ") + time;
}

}  // namespace tarnwick::app
