// The adding progress window: one line (1060), one bar (1011) and Cancel
// (1042).
#pragma once

#include "app/progress_frame.h"
#include "app/progress_text.h"
#include "app/smooth_bar.h"
#include "engine/window_seam.h"

namespace tarnwick::app {

// Joins the progress window interface that the work talks to with the CProgressFrame that does the
// showing: opening, closing and the cancel state forward to the frame, the rest goes to two
// controls. Their pointers have no initialiser and hold nothing usable until the constructor body
// has set them.
class CAddProgressDlg : public CProgressFrame, public IAddProgressWindow {
  Q_OBJECT

 public:
  explicit CAddProgressDlg(QWidget* owner);

  void Show() override { ShowCentred(); }
  void Close() override { Finish(); }
  void SetText(const std::string& text) override;
  void SetRange(std::uint32_t max) override;
  void SetPos(std::uint32_t pos) override;
  void Step() override;
  bool Cancelled() const override { return IsCancelled(); }

  CProgressText* Text() const { return m_text; }
  CSmoothBar* Bar() const { return m_bar; }

 private:
  CProgressText* m_text;
  CSmoothBar* m_bar;
};

}  // namespace tarnwick::app
