/*
 * Turns the batch's row events into window calls, in one of two modes fixed at construction. One
 * at a time, RowStarting makes a new progress object for the row, which Show and RowEnded then
 * feed. With several, one shared object draws the running rows, and m_ended drives the lower bar
 * and line.
 */
#include "engine/batch_progress.h"

#include <algorithm>

#include "engine/format_registry.h"

namespace tarnwick {

std::string BatchProgressText(AudioFormat target, std::size_t position, std::size_t count) {
  const FormatRow* row = FormatOf(target);
  return "Converting " + std::to_string(position) + " of " + std::to_string(count) +
         " file(s) to " + (row ? row->name : "?") + "...";
}

BatchProgress::BatchProgress(IProgressWindow& window, AudioFormat target, std::size_t count,
                             bool oneAtATime)
    : m_window(window), m_target(target), m_count(count), m_oneAtATime(oneAtATime) {
  if (m_oneAtATime) return;
  // The min makes an empty batch read 0 of 0.
  m_window.SetLowerText(BatchProgressText(m_target, std::min<std::size_t>(1, m_count), m_count));
  m_running.emplace(m_window);
}

void BatchProgress::RowStarting(std::size_t index, std::string_view name) {
  if (!m_oneAtATime) return;
  m_window.SetLowerText(BatchProgressText(m_target, index + 1, m_count));
  m_window.StepLower();
  m_row.emplace(m_window, name);
}

void BatchProgress::Show(const std::vector<Running>& running) {
  if (m_oneAtATime) {
    if (m_row && !running.empty()) m_row->Show(*running.front().control);
    return;
  }
  std::vector<RunningRowsProgress::Row> rows;
  rows.reserve(running.size());
  for (const Running& r : running) {
    rows.push_back({r.name, r.control->Done(), r.control->Total()});
  }
  m_running->Show(rows);
}

void BatchProgress::RowEnded(const RowControl* control) {
  if (m_oneAtATime) {
    if (m_row && control) m_row->Ended(*control);
    return;
  }
  ++m_ended;
  m_window.SetLowerPos(static_cast<std::uint32_t>(m_ended));
  // Names the next position: with 2 of 5 rows ended it reads 3 of 5, and the min holds it at 5 of
  // 5 after the last.
  m_window.SetLowerText(BatchProgressText(m_target, std::min(m_ended + 1, m_count), m_count));
}

}  // namespace tarnwick
