/*
 * Moves values between dialog controls and plain ints. Reading an edit can fail: it then goes
 * through RefuseControl and returns false, so a dialog can stop at the first refusal. Radio
 * buttons, check boxes and number boxes are read without a refusal, and the list functions work on
 * the item value stored with a row, not on its position.
 */
#include "app/data_exchange.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>
#include <QSpinBox>
#include <QLineEdit>
#include <limits>

#include "app/app_style.h"

namespace tarnwick::app {

QString IntegerMessage() { return QStringLiteral("Please enter an integer."); }

QString IntegerRangeMessage(int min, int max) {
  return QStringLiteral("Please enter an integer between %1 and %2.").arg(min).arg(max);
}

QString MaxCharsMessage(int max) {
  return QStringLiteral("Please enter no more than %1 characters.").arg(max);
}

void RefuseControl(QWidget* control, const QString& message) {
  // The real box blocks until it is closed, so focus and selection come after it and leave the
  // refused text ready to be typed over.
  ShowWarningBox(control->window(), message);
  control->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

bool ReadInt(QLineEdit* edit, int& value) {
  bool ok = false;
  // Parsed as 64 bits, so 3000000000 is read whole and then fails the range check before the cast
  // to int. Empty text leaves ok false and is refused as well.
  const qlonglong parsed = edit->text().trimmed().toLongLong(&ok);
  if (!ok || parsed < std::numeric_limits<int>::min() || parsed > std::numeric_limits<int>::max()) {
    RefuseControl(edit, IntegerMessage());
    return false;
  }
  value = static_cast<int>(parsed);
  return true;
}

bool ReadIntInRange(QLineEdit* edit, int& value, int min, int max) {
  // A local takes the parsed number, so one outside min..max does not reach the caller's value.
  int parsed = 0;
  if (!ReadInt(edit, parsed)) return false;
  if (parsed < min || parsed > max) {
    RefuseControl(edit, IntegerRangeMessage(min, max));
    return false;
  }
  value = parsed;
  return true;
}

void ShowInt(QLineEdit* edit, int value) { edit->setText(QString::number(value)); }

int ReadRadio(const QButtonGroup* group) { return group->checkedId(); }

void ShowRadio(QButtonGroup* group, int value) {
  if (QAbstractButton* button = group->button(value)) {
    button->setChecked(true);
    return;
  }
  // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
  // while the buttons are cleared. ReadRadio then gives -1.
  group->setExclusive(false);
  for (QAbstractButton* b : group->buttons()) b->setChecked(false);
  group->setExclusive(true);
}

int ReadCheck(const QCheckBox* check) { return check->isChecked() ? 1 : 0; }

void ShowCheck(QCheckBox* check, int value) { check->setChecked(value != 0); }

int ReadSpin(QSpinBox* spin) {
  spin->interpretText();
  return spin->value();
}

void ShowSpin(QSpinBox* spin, int value) { spin->setValue(value); }

void AddRow(QComboBox* list, const QString& text, int value) {
  list->addItem(text, value);
  // The open list shows every row whole, even where the closed box is narrower.
  const int width = list->fontMetrics().horizontalAdvance(text) + 2 * list->fontMetrics().averageCharWidth() +
                    list->view()->verticalScrollBar()->sizeHint().width();
  // The minimum only grows, so the widest row decides it whatever the order in which rows are
  // added.
  if (list->view()->minimumWidth() < width) list->view()->setMinimumWidth(width);
}

bool SelectByValue(QComboBox* list, int value) {
  // findData gives -1 when no row matches, and the present selection then stays as it was.
  const int row = list->findData(value);
  if (row < 0) return false;
  list->setCurrentIndex(row);
  return true;
}

int SelectedValue(const QComboBox* list, int none) {
  const int row = list->currentIndex();
  return row < 0 ? none : list->itemData(row).toInt();
}

}  // namespace tarnwick::app
