// The running rows' progress in the conversion progress window: the upper
// text and bar, drawn on the driver's thread from the rows' counters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/row_control.h"
#include "engine/window_seam.h"

namespace tarnwick {

// The progress rules of one file: the percentage text moves only forward
// (at most 101 texts per file) and the upper bar is set only when it grows.
class FileProgress {
 public:
  // Sets the upper bar's range to its pixel width and its position to 0.
  FileProgress(IProgressWindow& window, std::string_view name, std::uint32_t totalSamples);

  // Counts `n` more samples per channel read.
  void Advance(std::uint32_t n);
  // Shows 100 % and a full bar unless 100 % was shown already.
  void Finish();

  static std::string Text(std::string_view name, std::uint32_t percent);

 private:
  IProgressWindow& m_window;
  std::string m_name;
  std::uint32_t m_perPercent, m_width, m_perUnit;
  std::uint32_t m_done = 0, m_lastPercent = 0, m_lastPos = 0;
};

// One row at a time: the row's upper line and bar drawn from its counters
// each time the driver looks, by the rules of FileProgress.
class PolledRowProgress {
 public:
  // The row's turn begins: "Converting <name>...0%" and the bar at 0.
  PolledRowProgress(IProgressWindow& window, std::string_view name);

  // Each start of the row's block loop sets the bar's range anew; the
  // samples done since the last look move the text and the bar.
  void Show(const RowControl& control);
  // Once the row's pipeline has returned: its last samples, then 100 % if
  // it read its source to the end.
  void Ended(const RowControl& control);

 private:
  IProgressWindow& m_window;
  std::string m_name;
  std::optional<FileProgress> m_progress;
  std::uint32_t m_starts = 0;
  std::uint64_t m_done = 0;
};

// The upper line and bar while several rows run at once, drawn from their
// counters on the driver's thread. The line names the oldest running row
// and how many more run ("Converting a.ogg and 2 more...40%", or the
// one-row text when one runs); the percentage and the bar are the samples
// done of all running rows over their expected samples (rows of unknown
// length count as nothing). Text and bar are only set when they change.
class RunningRowsProgress {
 public:
  struct Row {
    std::string_view name;
    std::uint64_t done, total;
  };

  // Sets the upper bar's range to its pixel width and its position to 0.
  explicit RunningRowsProgress(IProgressWindow& window);

  // `rows`: the running rows, oldest first. Nothing changes when empty.
  void Show(const std::vector<Row>& rows);

  static std::string Text(const std::vector<Row>& rows, std::uint32_t percent);

 private:
  IProgressWindow& m_window;
  std::uint32_t m_width;
  std::string m_lastText;
  std::uint32_t m_lastPos = 0;
};

}  // namespace tarnwick
