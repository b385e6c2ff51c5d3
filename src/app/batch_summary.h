// What a batch came to: its rows counted by outcome from their Status
// texts, and the sentence the window shows and the desktop notification
// carries.
#pragma once

#include <cstdint>
#include <string>

#include <QString>

namespace tarnwick::app {

enum class RowOutcome { kConverted, kSkipped, kFailed, kCancelled };

// A row's outcome from its last Status text and whether it wrote its file.
// A row the batch never reached (no text, or still "Converting...") counts
// as cancelled.
RowOutcome OutcomeOf(const std::string& status, bool written);

struct BatchTally {
  int converted = 0;
  int skipped = 0;
  int failed = 0;
  int cancelled = 0;
  std::int64_t elapsedMs = 0;

  void Count(RowOutcome outcome);
};

// "3 converted, 1 skipped, 2 failed in 0:12"; ", N cancelled" joins the
// counts when rows were cancelled. The time is m:ss, or h:mm:ss from an hour.
QString BatchSummaryText(const BatchTally& tally);

}  // namespace tarnwick::app
