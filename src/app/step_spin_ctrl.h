// An up-down control: two arrow buttons beside an edit (its buddy). Each
// arrow click reports a position change, which the control turns into exactly
// one step, then a page may act on it, and, with "sets its buddy's integer",
// the control writes its new position into the buddy as decimal text.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace tarnwick::app {

class CStepSpinCtrl : public QWidget {
  Q_OBJECT

 public:
  // The default range: 0 (lower) to 32767 (upper), so the up arrow raises
  // the position.
  static constexpr int kDefaultLower = 0;
  static constexpr int kDefaultUpper = 0x7FFF;

  explicit CStepSpinCtrl(QWidget* parent = nullptr);

  // Attaches the buddy edit and places the control on its right edge, the
  // edit made narrower by the control's width. With `setBuddyInt` every
  // arrow click writes the new position into the edit.
  void SetBuddy(QLineEdit* buddy, bool setBuddyInt);
  QLineEdit* Buddy() const { return m_buddy; }

  void SetRange32(int lower, int upper);
  void GetRange32(int& lower, int& upper) const;
  int Pos() const { return m_pos; }
  void SetPos(int pos);

  // Sets the step of one arrow click. False, and the step unchanged, when `n`
  // is not smaller than the width of the range (upper - lower).
  bool SetStep(int n);
  int Step() const { return m_nStep; }

  // One arrow click as the mouse or the arrow keys give it.
  void ClickUp() { Click(true); }
  void ClickDown() { Click(false); }

  QToolButton* UpButton() const { return m_up; }
  QToolButton* DownButton() const { return m_down; }

 signals:
  // The position is about to change by `delta` (already the step); sent on
  // every click, also at the ends of the range.
  void DeltaPos(int delta);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Click(bool up);
  // The position change a click reports, replaced by one step.
  int OnDeltaPos(int delta) const { return delta > 0 ? m_nStep : -m_nStep; }

  int m_nStep = 1;
  int m_lower = kDefaultLower;
  int m_upper = kDefaultUpper;
  int m_pos = 0;
  bool m_setBuddyInt = false;
  QLineEdit* m_buddy = nullptr;
  QToolButton* m_up = nullptr;
  QToolButton* m_down = nullptr;
};

}  // namespace tarnwick::app
