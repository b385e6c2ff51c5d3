// What both progress windows share: a small window without a caption, drawn
// with a raised frame, centred over its owner, whose Cancel button (1042)
// only raises a flag. Enter and Escape do nothing; a close request from the
// window system while the work runs counts as Cancel, and only Finish() ends
// the window. Its texts and bars repaint together, at most once a frame,
// however often the work changes them.
#pragma once

#include <vector>

#include <QDialog>
#include <QPointer>
#include <QTimer>

class QPushButton;

namespace tarnwick::app {

class CDeferredControl;
class CProgressText;
class CSmoothBar;

class CProgressFrame : public QDialog {
  Q_OBJECT

 public:
  // `owner` only places the window; it is not its parent.
  CProgressFrame(QWidget* owner, QSize size, QRect cancelRect);

  bool IsCancelled() const { return m_cancelled; }
  // Centres over the owner and shows the window.
  void ShowCentred();
  // Hides the window and deletes it once control is back in the event loop.
  void Finish();

  QPushButton* CancelButton() const { return m_cancel; }

  // Changes show within this time: 25 frames a second are smooth to the
  // eye, and painting more often only takes time from the work.
  static constexpr int kFrameIntervalMs = 40;

  void accept() override {}
  void reject() override {}

 protected:
  CProgressText* AddText(int number, QRect rect);
  CSmoothBar* AddBar(int number, QRect rect);

  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QPointer<QWidget> m_owner;
  void AddControl(CDeferredControl* control, int number, QRect rect);
  void PresentFrame();

  QPushButton* m_cancel;
  std::vector<CDeferredControl*> m_controls;
  QTimer m_frame;
  bool m_cancelled = false;
  bool m_finishing = false;
};

}  // namespace tarnwick::app
