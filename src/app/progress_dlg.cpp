/*
 * Puts two text lines and two bars on the shared progress frame and passes the engine's calls on
 * to them. The setters only hand over values; the frame's timer decides when the changes appear.
 */
#include "app/progress_dlg.h"

#include <QMouseEvent>
#include <QWindow>

#include "app/app_style.h"

namespace tarnwick::app {

// The base constructor runs first, so the window and its Cancel button exist before the lines and
// bars are added.
CProgressDlg::CProgressDlg(QWidget* owner)
    : CProgressFrame(owner, DluRect(0, 0, 320, 95).size(), DluRect(135, 72, 50, 16)) {
  m_upperText = AddText(1041, DluRect(7, 7, 306, 8));
  m_upperBar = AddBar(1016, DluRect(7, 18, 306, 13));
  m_lowerText = AddText(1044, DluRect(7, 39, 306, 8));
  m_lowerBar = AddBar(1045, DluRect(7, 50, 306, 13));
}

void CProgressDlg::SetUpperText(const std::string& text) {
  m_upperText->SetText(text);
}

void CProgressDlg::SetLowerText(const std::string& text) {
  m_lowerText->SetText(text);
}

std::uint32_t CProgressDlg::UpperBarWidth() const {
  return static_cast<std::uint32_t>(m_upperBar->width());
}

void CProgressDlg::SetUpperRange(std::uint32_t max) { m_upperBar->SetRange(max); }
void CProgressDlg::SetUpperPos(std::uint32_t pos) { m_upperBar->SetPos(pos); }
void CProgressDlg::SetLowerRange(std::uint32_t max) { m_lowerBar->SetRange(max); }
void CProgressDlg::SetLowerPos(std::uint32_t pos) { m_lowerBar->SetPos(pos); }
void CProgressDlg::StepLower() { m_lowerBar->Step(); }

void CProgressDlg::mousePressEvent(QMouseEvent* event) {
  // Dragged by any point that is not a control.
  if (event->button() == Qt::LeftButton && windowHandle() != nullptr) {
    // The window system carries out the move, as there is no caption to drag. It needs the native
    // window, whose handle is null until that has been created.
    windowHandle()->startSystemMove();
    event->accept();
    return;
  }
  CProgressFrame::mousePressEvent(event);
}

}  // namespace tarnwick::app
