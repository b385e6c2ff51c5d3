/*
 * Turns sample counts into the text and position of the progress window's upper bar. FileProgress
 * tracks one file from increments, and PolledRowProgress feeds it by polling a RowControl and
 * passing on the difference since the last poll. RunningRowsProgress instead sums several rows
 * afresh at every call. All of them remember what they last showed, so that the window is not
 * updated when nothing visible has changed.
 */
#include "engine/file_progress.h"

#include <cstdio>

namespace tarnwick {

FileProgress::FileProgress(IProgressWindow& window, std::string_view name,
                           std::uint32_t totalSamples)
    : m_window(window), m_name(name) {
  // Samples per percent, rounded down and at least 1 so that Advance can divide by it. With 250
  // samples the step is 2, and the end would read 125%, which is why Advance caps the percentage
  // at 100.
  m_perPercent = totalSamples / 100;
  if (m_perPercent == 0) m_perPercent = 1;
  const std::uint32_t total = totalSamples == 0 ? 1 : totalSamples;
  m_width = window.UpperBarWidth();
  // A bar of zero width would divide by zero, so the whole total then counts as one unit.
  m_perUnit = m_width == 0 ? total : total / m_width;
  if (m_perUnit == 0) m_perUnit = 1;
  m_window.SetUpperRange(m_width);
  m_window.SetUpperPos(0);
}

std::string FileProgress::Text(std::string_view name, std::uint32_t percent) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%u%%", static_cast<unsigned>(percent));
  std::string text = "Converting ";
  text.append(name).append("...").append(digits);
  return text;
}

void FileProgress::Advance(std::uint32_t n) {
  m_done += n;
  std::uint32_t percent = m_done / m_perPercent;
  if (percent > 100) percent = 100;
  if (percent > m_lastPercent) {
    m_window.SetUpperText(Text(m_name, percent));
    m_lastPercent = percent;
  }
  const std::uint32_t pos = m_done / m_perUnit;
  if (pos > m_lastPos) {
    m_window.SetUpperPos(pos);
    m_lastPos = pos;
  }
}

// Needed for very short files: 40 samples have a step of 1 and would otherwise stop at 40%.
void FileProgress::Finish() {
  if (m_lastPercent != 100) {
    m_window.SetUpperText(Text(m_name, 100));
    m_window.SetUpperPos(m_width);
  }
}

PolledRowProgress::PolledRowProgress(IProgressWindow& window, std::string_view name)
    : m_window(window), m_name(name) {
  m_window.SetUpperText(FileProgress::Text(m_name, 0));
  m_window.SetUpperPos(0);
}

void PolledRowProgress::Show(const RowControl& control) {
  const std::uint32_t starts = control.Starts();
  // A changed start count means the row began anew, so the done count returns to zero and a new
  // FileProgress is built from the current total.
  if (starts != m_starts) {
    m_starts = starts;
    m_done = 0;
    m_progress.emplace(m_window, m_name, static_cast<std::uint32_t>(control.Total()));
  }
  const std::uint64_t done = control.Done();
  // Besides skipping idle polls, this keeps the unsigned subtraction below from wrapping around.
  if (done <= m_done) return;
  if (!m_progress) m_progress.emplace(m_window, m_name, 0);  // blocks without a start
  m_progress->Advance(static_cast<std::uint32_t>(done - m_done));
  m_done = done;
}

void PolledRowProgress::Ended(const RowControl& control) {
  // Counts the blocks finished since the last poll. A row that does not report itself finished
  // keeps the percentage it reached.
  Show(control);
  if (m_progress && control.Finished()) m_progress->Finish();
}

RunningRowsProgress::RunningRowsProgress(IProgressWindow& window)
    : m_window(window), m_width(window.UpperBarWidth()) {
  m_window.SetUpperRange(m_width);
  m_window.SetUpperPos(0);
}

// Needs at least one row, which Show ensures. Three rows starting with "a" read "Converting a and
// 2 more...37%".
std::string RunningRowsProgress::Text(const std::vector<Row>& rows, std::uint32_t percent) {
  if (rows.size() == 1) return FileProgress::Text(rows[0].name, percent);
  std::string name(rows[0].name);
  name += " and " + std::to_string(rows.size() - 1) + " more";
  return FileProgress::Text(name, percent);
}

void RunningRowsProgress::Show(const std::vector<Row>& rows) {
  if (rows.empty()) return;
  std::uint64_t done = 0, total = 0;
  for (const Row& r : rows) {
    // A row of unknown length stays out of both sums but still counts in the "more" text.
    if (r.total == 0) continue;
    done += r.done < r.total ? r.done : r.total;
    total += r.total;
  }
  // Rows weigh by length: 50 of 100 and 100 of 300 samples make 150 of 400, shown as 37%.
  const std::uint32_t percent = total == 0 ? 0 : static_cast<std::uint32_t>(done * 100 / total);
  const std::uint32_t pos = total == 0 ? 0 : static_cast<std::uint32_t>(done * m_width / total);
  std::string text = Text(rows, percent);
  // Compared for difference rather than increase, because a changed set of rows can move the
  // progress backwards.
  if (text != m_lastText) {
    m_window.SetUpperText(text);
    m_lastText = std::move(text);
  }
  if (pos != m_lastPos) {
    m_window.SetUpperPos(pos);
    m_lastPos = pos;
  }
}

}  // namespace tarnwick
