// The keyboard focus cue of the program's own controls (the main window's
// buttons, link labels): a one-pixel dotted rectangle, shown while the
// control has the focus and the focus came from the keyboard.
#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace tarnwick::app {

// Whether the cue shows after the focus arrived for `reason`: Tab, Backtab
// and mnemonics show it, a click hides it, and the window's activation or a
// closed popup keeps what it was (`before`).
bool FocusCueAfter(Qt::FocusReason reason, bool before);

// Draws the dotted rectangle along the inside of `r`, one device pixel wide
// at any scale.
void DrawFocusRect(QPainter& painter, const QRect& r, const QColor& colour);

}  // namespace tarnwick::app
