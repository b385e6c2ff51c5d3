/*
 * Runs a captionless window whose controls repaint together, paced by a single-shot timer. A
 * change in a control starts the timer through its hook, and PresentFrame then presents all the
 * controls. The timer fires from the event loop, so the work has to let events through for frames
 * and Cancel clicks to arrive. Cancelling only sets a flag for the work to read; Finish ends the
 * window.
 */
#include "app/progress_frame.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWindow>

#include "app/app_style.h"
#include "app/progress_text.h"
#include "app/smooth_bar.h"

namespace tarnwick::app {

CProgressFrame::CProgressFrame(QWidget* owner, QSize size, QRect cancelRect)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint), m_owner(owner) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFixedSize(size);
  setFont(SansFont(11));
  setWindowTitle(MessageTitle());
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_cancel->setObjectName(QStringLiteral("1042"));
  m_cancel->setGeometry(cancelRect);
  // Enter must not press Cancel: only a click raises the flag.
  m_cancel->setAutoDefault(false);
  m_cancel->setDefault(false);
  connect(m_cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
  m_frame.setSingleShot(true);
  m_frame.setInterval(kFrameIntervalMs);
  connect(&m_frame, &QTimer::timeout, this, &CProgressFrame::PresentFrame);
}

void CProgressFrame::AddControl(CDeferredControl* control, int number, QRect rect) {
  control->setObjectName(QString::number(number));
  control->setGeometry(rect);
  // The first change after a frame schedules the next one.
  control->SetChangeHook([this] {
    // A running timer is left alone, since restarting it would put the frame off for as long as
    // changes keep coming. Changes at 0, 10 and 30 ms all show in the frame due at 40 ms.
    if (!m_frame.isActive()) m_frame.start();
  });
  m_controls.push_back(control);
}

CProgressText* CProgressFrame::AddText(int number, QRect rect) {
  auto* text = new CProgressText(this);
  AddControl(text, number, rect);
  return text;
}

CSmoothBar* CProgressFrame::AddBar(int number, QRect rect) {
  auto* bar = new CSmoothBar(this);
  AddControl(bar, number, rect);
  return bar;
}

void CProgressFrame::PresentFrame() {
  for (CDeferredControl* control : m_controls) control->Present();
}

void CProgressFrame::ShowCentred() {
  QRect area;
  if (m_owner) {
    area = m_owner->frameGeometry();
    if (m_owner->windowHandle() != nullptr) {
      // Creates the native window early, so that there is a handle to tie to the owner's. That tie
      // replaces the parent link this dialog does not have.
      create();
      windowHandle()->setTransientParent(m_owner->windowHandle());
    }
  } else if (screen() != nullptr) {
    area = screen()->availableGeometry();
  }
  // A 200 by 100 window over a centre of (500, 400) goes to (400, 350). Without a valid area the
  // position is left alone.
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
  show();
}

void CProgressFrame::Finish() {
  // Set first, so that a close request arriving before the deletion is accepted and not taken for
  // a Cancel.
  m_finishing = true;
  hide();
  deleteLater();
}

void CProgressFrame::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter p(this);
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.rect = rect();
  frame.lineWidth = 2;
  frame.midLineWidth = 0;
  frame.state |= QStyle::State_Raised;
  style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);
  p.setPen(palette().color(QPalette::Shadow));
  // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the
  // reduction.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CProgressFrame::closeEvent(QCloseEvent* event) {
  if (m_finishing) {
    event->accept();
    return;
  }
  // The work still runs and owns the window: a close request is a Cancel.
  m_cancelled = true;
  event->ignore();
}

}  // namespace tarnwick::app
