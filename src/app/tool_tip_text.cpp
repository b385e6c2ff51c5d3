/*
 * Breaks a text into lines by measured width and shows the result as a tooltip fitted to the
 * screen under the given point.
 */
#include "app/tool_tip_text.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QToolTip>
#include <QWidget>

namespace tarnwick::app {
namespace {

bool BreaksAfter(QChar c) {
  return c == ' ' || c == '/' || c == '-' || c == '_' || c == '.' || c == ',';
}

// The room a tooltip's frame and margins take from the screen's width.
constexpr int kTipChrome = 24;

}  // namespace

QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width) {
  QStringList lines;
  for (const QString& paragraph : text.split('\n')) {
    QString rest = paragraph;
    // Each pass removes at least one character, and a single character stays even if too wide, so
    // the loop ends at any width.
    while (rest.size() > 1 && metrics.horizontalAdvance(rest) > width) {
      // The longest beginning that fits, at least one character.
      int fit = 1;
      while (fit < rest.size() && metrics.horizontalAdvance(rest.left(fit + 1)) <= width) ++fit;
      // Steps back rather than cut a surrogate pair in two.
      if (fit < rest.size() && rest[fit].isLowSurrogate() && fit > 1) --fit;
      int cut = fit;
      // Looks back from the line's end to its middle: with fit 10 the indexes 9 to 5 are tried,
      // and a break character at 7 makes the cut 8, so it stays on this line.
      for (int i = fit - 1; i >= fit / 2 && i > 0; --i) {
        if (BreaksAfter(rest[i])) {
          cut = i + 1;
          break;
        }
      }
      lines << rest.left(cut);
      rest = rest.mid(cut);
    }
    lines << rest;
  }
  return lines.join('\n');
}

void ShowWrappedToolTip(const QPoint& globalPos, const QString& text, QWidget* widget,
                        const QRect& rect) {
  const QScreen* screen = QGuiApplication::screenAt(globalPos);
  if (screen == nullptr && widget != nullptr) screen = widget->screen();
  const int width = screen != nullptr ? screen->availableGeometry().width() - kTipChrome : 800;
  QToolTip::showText(globalPos, WrapToWidth(text, QFontMetrics(QToolTip::font()), width), widget,
                     rect);
}

}  // namespace tarnwick::app
