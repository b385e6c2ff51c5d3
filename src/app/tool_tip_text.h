// Tooltips for texts of any length: a long file name or reason is broken
// into lines no wider than the screen, so the whole text shows.
#pragma once

#include <QFontMetrics>
#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

namespace tarnwick::app {

// `text` with line breaks added so that no line is wider than `width`
// pixels in `metrics`: after a space, '/', '-', '_', '.' or ',' in a line's
// second half where there is one, else where the line is full. Existing
// line breaks stay; removing the added ones gives `text` back.
QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width);

// Shows `text` as the tooltip at `globalPos`, wrapped to the width of the
// screen there, for `widget` while the mouse stays in `rect`.
void ShowWrappedToolTip(const QPoint& globalPos, const QString& text, QWidget* widget,
                        const QRect& rect);

}  // namespace tarnwick::app
