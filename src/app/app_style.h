// Shared look of the desktop program's dialogs: dialog-unit placement, the
// desktop's sans-serif font at the pixel sizes the templates use, and the
// message boxes titled "Tarnwick".
#pragma once

#include <functional>

#include <QFont>
#include <QMessageBox>
#include <QRect>
#include <QString>

class QWidget;

namespace tarnwick::app {

// Dialog templates are laid out in dialog units of an 8-point Tahoma font:
// x × 6 / 4 and y × 13 / 8 pixels.
inline int DluX(int x) { return x * 6 / 4; }
inline int DluY(int y) { return y * 13 / 8; }
inline QRect DluRect(int x, int y, int w, int h) {
  return QRect(DluX(x), DluY(y), DluX(w), DluY(h));
}

// The desktop's default sans-serif font at `pixelSize` pixels.
QFont SansFont(int pixelSize, bool bold = false);

// The caption of every message box.
inline QString MessageTitle() { return QStringLiteral("Tarnwick"); }

// Modal message boxes titled "Tarnwick" with the warning or information icon.
void ShowWarningBox(QWidget* parent, const QString& text);
void ShowInfoBox(QWidget* parent, const QString& text);

// Tests replace the modal boxes by a recorder (icon and text); an empty
// function restores the real boxes. Only ever used on the GUI thread.
using MessageBoxHook = std::function<void(QMessageBox::Icon, const QString&)>;
void SetMessageBoxHook(MessageBoxHook hook);

// The warning beep (input refused, a link that did not open). Tests count
// beeps through the hook; an empty function restores the real beep.
void Beep();
void SetBeepHook(std::function<void()> hook);

}  // namespace tarnwick::app
