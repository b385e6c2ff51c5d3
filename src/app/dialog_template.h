// Builds a dialog's controls at their template positions in dialog units,
// each control with an id named by its number (objectName), and fits texts
// that the desktop's font draws wider than the template allowed.
#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tarnwick::app {

// The pictures beside the groups of the option pages, painted in code.
enum class GroupPicture {
  Ogg = 131,
  Mp3 = 132,
  Folder = 133,
  Tag = 134,
  Wav = 135,
  Sound = 136,
  Flac = 137,
  Opus = 138,
};

class CGroupIcon : public QWidget {
  Q_OBJECT

 public:
  CGroupIcon(GroupPicture picture, QWidget* parent);
  GroupPicture Picture() const { return m_picture; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  GroupPicture m_picture;
};

// The horizontal etched line after a group's label.
class CEtchedLine : public QWidget {
  Q_OBJECT

 public:
  CEtchedLine(QWidget* label, QWidget* parent);
  // The group label the line follows; the line starts after its text.
  QWidget* Label() const { return m_label; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* m_label;
};

class DialogTemplate {
 public:
  explicit DialogTemplate(QWidget* owner) : m_owner(owner) {}

  // Texts with '&' mark their mnemonic; the next control made becomes the
  // label's buddy, as a mnemonic on a static text moves to the next control.
  QLabel* Label(const QString& text, int x, int y, int w, int h, int id = 0);
  // A group's label and its etched line.
  QLabel* GroupLabel(const QString& text, int x, int y, int w, int h, int lineX, int lineY,
                     int lineW);
  CGroupIcon* Icon(GroupPicture picture, int x, int y);
  // `h` is the height of the open list.
  QComboBox* DropList(int id, int x, int y, int w, int h);
  QLineEdit* Edit(int id, int x, int y, int w, int h, bool digitsOnly = false);
  QRadioButton* Radio(int id, const QString& text, int x, int y, int w, int h);
  QCheckBox* Check(int id, const QString& text, int x, int y, int w, int h);
  QPushButton* Button(int id, const QString& text, int x, int y, int w, int h);
  // A number box with its own arrows, limited to min..max.
  QSpinBox* Spin(int id, int x, int y, int w, int h, int min, int max);

 private:
  void Place(QWidget* w, int id, int x, int y, int cx, int cy);

  QWidget* m_owner;
  QLabel* m_pendingBuddy = nullptr;
};

// The width a label's, button's, list's or number box's text needs in its
// font (mnemonic marks removed), including a button's indicator and margins.
int NeededWidth(const QWidget* control);
// True when the control's text fits its width and height.
bool TextFits(const QWidget* control);

// Widens every label, check box, radio, push button, drop-down list and
// number box of `owner` whose text does not fit: into free room on its right
// up to the owner's margin, then (not a list or number box) on its left,
// moving the other texts of its column along. Etched lines then start after
// their group label. Returns the extra width the owner needs for texts that
// found no room.
int FitTexts(QWidget* owner);
// FitTexts, and the owner made as much wider as it needs; controls at its
// right margin follow.
void FitTextsGrowing(QWidget* owner);

// Sends `font` to `owner` and to each of its direct child widgets.
void ApplyFont(QWidget* owner, const QFont& font);

// The 8-point template font's stand-in: the desktop's sans-serif font at 11
// pixels, used by the options sheet, its pages and the tag editor.
QFont DialogFont();

}  // namespace tarnwick::app
