// The conversion progress window: the current file's line and bar (1041,
// 1016), the batch's line and bar (1044, 1045), and Cancel (1042). It can be
// dragged by any point inside it.
#pragma once

#include "app/progress_frame.h"
#include "app/progress_text.h"
#include "app/smooth_bar.h"
#include "engine/window_seam.h"

namespace tarnwick::app {

class CProgressDlg : public CProgressFrame, public IProgressWindow {
  Q_OBJECT

 public:
  explicit CProgressDlg(QWidget* owner);

  void Show() override { ShowCentred(); }
  void Close() override { Finish(); }
  void SetUpperText(const std::string& text) override;
  void SetLowerText(const std::string& text) override;
  std::uint32_t UpperBarWidth() const override;
  void SetUpperRange(std::uint32_t max) override;
  void SetUpperPos(std::uint32_t pos) override;
  void SetLowerRange(std::uint32_t max) override;
  void SetLowerPos(std::uint32_t pos) override;
  void StepLower() override;
  bool Cancelled() const override { return IsCancelled(); }

  CProgressText* UpperText() const { return m_upperText; }
  CProgressText* LowerText() const { return m_lowerText; }
  CSmoothBar* UpperBar() const { return m_upperBar; }
  CSmoothBar* LowerBar() const { return m_lowerBar; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  CProgressText* m_lowerText;
  CProgressText* m_upperText;
  CSmoothBar* m_upperBar;
  CSmoothBar* m_lowerBar;
};

}  // namespace tarnwick::app
