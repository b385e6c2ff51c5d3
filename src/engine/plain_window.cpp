/*
 * Records what the engine displays instead of drawing it: a progress window stores each text or
 * position first and then calls an optional change callback, which therefore sees the new state.
 */
#include "engine/plain_window.h"

namespace tarnwick {

void PlainProgressWindow::SetUpperText(const std::string& text) {
  m_upperText = text;
  m_upperTexts.push_back(text);
  Changed();
}

void PlainProgressWindow::SetLowerText(const std::string& text) {
  m_lowerText = text;
  Changed();
}

void PlainProgressWindow::SetUpperPos(std::uint32_t pos) {
  m_upperPos = pos;
  ++m_upperPosSets;
  Changed();
}

void PlainProgressWindow::Changed() {
  if (m_onChange) m_onChange(*this);
}

IProgressWindow* PlainWindowHost::CreateProgressWindow() {
  m_progress.push_back(std::make_unique<PlainProgressWindow>());
  // Runs before the engine gets the pointer, so the callback can configure the window or raise
  // Cancel first.
  if (m_onCreateProgress) m_onCreateProgress(*m_progress.back());
  return m_progress.back().get();
}

IAddProgressWindow* PlainWindowHost::CreateAddProgressWindow() {
  m_addProgress.push_back(std::make_unique<PlainAddProgressWindow>());
  if (m_onCreateAddProgress) m_onCreateAddProgress(*m_addProgress.back());
  return m_addProgress.back().get();
}

void PlainWindowHost::SetStatusText(int row, const std::string& text,
                                    const std::string& reason) {
  if (row < 0) return;
  // Both vectors grow together: row 4 on empty lists makes five entries, the skipped rows holding
  // empty strings.
  if (static_cast<std::size_t>(row) >= m_status.size()) {
    m_status.resize(row + 1);
    m_reasons.resize(row + 1);
  }
  m_status[static_cast<std::size_t>(row)] = text;
  m_reasons[static_cast<std::size_t>(row)] = reason;
}

}  // namespace tarnwick
