/*
 * Turns clicks on two arrow buttons, or Up and Down keys pressed in an attached edit, into steps
 * of one position kept within a range. Both inputs meet in Click, which takes over a number typed
 * in the edit, emits DeltaPos, then moves and writes the text back. The edit's text is read and
 * written only when SetBuddy was told so.
 */
#include "app/step_spin_ctrl.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

namespace tarnwick::app {

CStepSpinCtrl::CStepSpinCtrl(QWidget* parent) : QWidget(parent) {
  m_up = new QToolButton(this);
  m_down = new QToolButton(this);
  m_up->setArrowType(Qt::UpArrow);
  m_down->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {m_up, m_down}) {
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
  }
  connect(m_up, &QToolButton::clicked, this, [this] { Click(true); });
  connect(m_down, &QToolButton::clicked, this, [this] { Click(false); });
}

void CStepSpinCtrl::SetBuddy(QLineEdit* buddy, bool setBuddyInt) {
  if (m_buddy) m_buddy->removeEventFilter(this);
  m_buddy = buddy;
  m_setBuddyInt = setBuddyInt;
  if (!buddy) return;
  buddy->installEventFilter(this);
  const QRect edit = buddy->geometry();
  const int w = width();
  buddy->setGeometry(edit.x(), edit.y(), std::max(0, edit.width() - w), edit.height());
  // Both geometries are in parent coordinates, so the control and the edit need the same parent.
  // An edit at x 10 and 100 wide with a 16 wide control becomes 84 wide, the control covering 94
  // to 109.
  setGeometry(edit.right() + 1 - w, edit.y(), w, edit.height());
}

void CStepSpinCtrl::SetRange32(int lower, int upper) {
  m_lower = lower;
  m_upper = upper;
  SetPos(m_pos);
}

void CStepSpinCtrl::GetRange32(int& lower, int& upper) const {
  lower = m_lower;
  upper = m_upper;
}

void CStepSpinCtrl::SetPos(int pos) {
  // The bounds are ordered first because the range may run downwards, and std::clamp needs low
  // before high.
  m_pos = std::clamp(pos, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
}

bool CStepSpinCtrl::SetStep(int n) {
  if (static_cast<long long>(n) >= static_cast<long long>(m_upper) - m_lower) return false;
  m_nStep = n;
  return true;
}

void CStepSpinCtrl::Click(bool up) {
  // Needed for the arrow keys, which the edit can still deliver while this control is disabled.
  if (!isEnabled()) return;
  // The up arrow moves towards the upper end of the range.
  const bool rising = m_upper >= m_lower;
  const int delta = OnDeltaPos(up == rising ? 1 : -1);
  if (m_setBuddyInt && m_buddy) {
    // The buddy's text is the position when it holds a number.
    bool ok = false;
    const int shown = m_buddy->text().trimmed().toInt(&ok);
    if (ok) m_pos = shown;
  }
  // Sent before the move: a directly connected handler sees the old position, and one it sets with
  // SetPos is what the step is added to.
  emit DeltaPos(delta);
  const long long next = static_cast<long long>(m_pos) + delta;
  m_pos = static_cast<int>(std::clamp<long long>(next, std::min(m_lower, m_upper),
                                                 std::max(m_lower, m_upper)));
  if (m_setBuddyInt && m_buddy) m_buddy->setText(QString::number(m_pos));
}

void CStepSpinCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int half = height() / 2;
  m_up->setGeometry(0, 0, width(), half);
  m_down->setGeometry(0, half, width(), height() - half);
}

bool CStepSpinCtrl::eventFilter(QObject* watched, QEvent* event) {
  // Arrow keys in the buddy act as the arrows.
  if (watched == m_buddy && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      Click(key == Qt::Key_Up);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tarnwick::app
