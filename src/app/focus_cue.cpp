/*
 * Decides from the focus reason whether the cue shows, and paints it without leaving changes on
 * the painter.
 */
#include "app/focus_cue.h"

#include <QPainter>
#include <QPen>

namespace tarnwick::app {

bool FocusCueAfter(Qt::FocusReason reason, bool before) {
  switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
      return true;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
      return before;
    default:
      return false;
  }
}

void DrawFocusRect(QPainter& painter, const QRect& r, const QColor& colour) {
  if (r.width() < 2 || r.height() < 2) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(colour, 0);  // cosmetic: one device pixel
  pen.setDashPattern({1, 1});
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The outline reaches one pixel beyond the size passed, so a 10 by 6 rectangle is drawn as 9 by
  // 5 to stay inside.
  painter.drawRect(r.adjusted(0, 0, -1, -1));
  painter.restore();
}

}  // namespace tarnwick::app
