/*
 * Paints the bar by hand and keeps repaints small. SetRange, SetPos and Step all go through
 * Change, which marks the strip where the fill moved; paintEvent uses the same FillWidth, so the
 * drawing matches the marked strip.
 */
#include "app/smooth_bar.h"

#include <algorithm>
#include <climits>

#include <QPainter>

namespace tarnwick::app {
namespace {
int Clamp(std::uint32_t v) { return static_cast<int>(std::min<std::uint32_t>(v, INT_MAX)); }
}  // namespace

CSmoothBar::CSmoothBar(QWidget* parent) : CDeferredControl(parent) {}

QRect CSmoothBar::Inside() const { return rect().adjusted(1, 1, -1, -1); }

int CSmoothBar::FillWidth(int value) const {
  const int width = std::max(Inside().width(), 0);
  // Multiplies in 64 bits, as width times value can exceed an int. An inside of 300 pixels at 50
  // of 200 gives 75; fractions are dropped, and m_max is never below 1.
  return static_cast<int>(static_cast<long long>(width) * value / m_max);
}

void CSmoothBar::Change(int max, int value) {
  const int before = FillWidth(m_value);
  m_max = max;
  m_value = value;
  const int after = FillWidth(m_value);
  // The new value is stored even when nothing is marked, so small steps add up. With 300 pixels
  // and a maximum of 1000, going from 10 to 12 stays at 3 pixels; going on to 20 gives 6 and marks
  // the three between.
  if (after == before) return;
  const QRect inside = Inside();
  MarkChanged(QRect(inside.left() + std::min(before, after), inside.top(),
                    std::abs(after - before), inside.height()));
}

void CSmoothBar::SetRange(std::uint32_t max) {
  const int top = std::max(Clamp(max), 1);
  Change(top, std::min(m_value, top));
}

void CSmoothBar::SetPos(std::uint32_t pos) { Change(m_max, std::min(Clamp(pos), m_max)); }

void CSmoothBar::Step() {
  if (m_value < m_max) Change(m_max, m_value + 1);
}

void CSmoothBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& colours = palette();
  const QRect outer = rect();
  // The sunken edge: dark above and left, light below and right.
  painter.setPen(colours.color(QPalette::Mid));
  painter.drawLine(outer.topLeft(), outer.topRight());
  painter.drawLine(outer.topLeft(), outer.bottomLeft());
  painter.setPen(colours.color(QPalette::Light));
  painter.drawLine(outer.bottomLeft(), outer.bottomRight());
  painter.drawLine(outer.topRight(), outer.bottomRight());
  const QRect inside = Inside();
  const int fill = FillWidth(m_value);
  painter.fillRect(QRect(inside.left(), inside.top(), fill, inside.height()),
                   colours.color(QPalette::Highlight));
  painter.fillRect(QRect(inside.left() + fill, inside.top(), inside.width() - fill,
                         inside.height()),
                   colours.color(QPalette::Window));
}

}  // namespace tarnwick::app
