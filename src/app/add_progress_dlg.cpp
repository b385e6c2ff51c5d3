/*
 * Lays the window out in dialog units and passes each setter call straight on to the text line or
 * the bar, both of which the constructor creates before any setter can run.
 */
#include "app/add_progress_dlg.h"

#include "app/app_style.h"

namespace tarnwick::app {

CAddProgressDlg::CAddProgressDlg(QWidget* owner)
    : CProgressFrame(owner, DluRect(0, 0, 320, 62).size(), DluRect(134, 39, 50, 16)) {
  m_text = AddText(1060, DluRect(7, 7, 306, 8));
  m_bar = AddBar(1011, DluRect(7, 18, 306, 13));
}

void CAddProgressDlg::SetText(const std::string& text) { m_text->SetText(text); }
void CAddProgressDlg::SetRange(std::uint32_t max) { m_bar->SetRange(max); }
void CAddProgressDlg::SetPos(std::uint32_t pos) { m_bar->SetPos(pos); }
void CAddProgressDlg::Step() { m_bar->Step(); }

}  // namespace tarnwick::app
