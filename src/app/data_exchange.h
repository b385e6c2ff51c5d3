// The two directions of a dialog's data exchange: "reading the controls"
// (control to member, validating; a refusal shows the standard message, puts
// the focus on the control and stops the exchange) and "showing the members"
// (member to control).
#pragma once

#include <QString>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace tarnwick::app {

// The standard refusal texts.
QString IntegerMessage();                      // "Please enter an integer."
QString IntegerRangeMessage(int min, int max);  // "Please enter an integer between 0 and 255."
QString MaxCharsMessage(int max);               // "Please enter no more than 30 characters."

// Shows `message` in a warning box, then focuses `control` and selects its text.
void RefuseControl(QWidget* control, const QString& message);

// A decimal integer with optional sign and surrounding blanks, within the
// 32-bit range. False (and `value` unchanged) after the integer message.
bool ReadInt(QLineEdit* edit, int& value);
// As ReadInt, then refused with the range message outside min..max.
bool ReadIntInRange(QLineEdit* edit, int& value, int min, int max);
void ShowInt(QLineEdit* edit, int value);

// Checked button's id in the group, -1 when none is checked.
int ReadRadio(const QButtonGroup* group);
// Checks button `value`; no button for a value outside the group.
void ShowRadio(QButtonGroup* group, int value);

int ReadCheck(const QCheckBox* check);
void ShowCheck(QCheckBox* check, int value);

// A number box: text typed but not yet taken counts; shown values outside
// its range become the nearest end.
int ReadSpin(QSpinBox* spin);
void ShowSpin(QSpinBox* spin, int value);

// Drop-down lists: rows carry an item value.
void AddRow(QComboBox* list, const QString& text, int value);
// Selects the first row whose value is `value`; false when there is none.
bool SelectByValue(QComboBox* list, int value);
// The selected row's value, or `none` without a selection.
int SelectedValue(const QComboBox* list, int none = -1);

}  // namespace tarnwick::app
