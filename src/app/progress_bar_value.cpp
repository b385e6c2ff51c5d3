/*
 * Draws a progress bar through the widget style and sets label texts. SetRange, SetPos and Step
 * keep the value within 0..m_max and ask for a repaint when something changed; paintEvent then
 * hands the current numbers to the style.
 */
#include "app/progress_bar_value.h"

#include <algorithm>
#include <climits>

#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

namespace tarnwick::app {
namespace {
// The style option holds plain ints, so larger counts are capped: 3000000000 becomes 2147483647
// rather than a negative number.
int Clamp(std::uint32_t v) { return static_cast<int>(std::min<std::uint32_t>(v, INT_MAX)); }
}  // namespace

CSmoothBar::CSmoothBar(QWidget* parent) : QWidget(parent) {}

void CSmoothBar::SetRange(std::uint32_t max) {
  const int top = std::max(Clamp(max), 1);
  if (top == m_max) return;
  m_max = top;
  // Shrinking the range pulls the value along: 70 of 100 becomes 40 when the range drops to 40.
  m_value = std::min(m_value, m_max);
  update();
}

void CSmoothBar::SetPos(std::uint32_t pos) {
  const int value = std::min(Clamp(pos), m_max);
  if (value == m_value) return;
  m_value = value;
  update();
}

void CSmoothBar::Step() {
  if (m_value < m_max) {
    ++m_value;
    update();
  }
}

void CSmoothBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionProgressBar option;
  option.initFrom(this);
  option.minimum = 0;
  option.maximum = m_max;
  option.progress = m_value;
  option.textVisible = false;
  option.state |= QStyle::State_Horizontal;
  style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
}

void SetLabelText(QLabel* label, const std::string& text) {
  const QString value = QString::fromStdString(text);
  if (label->text() != value) label->setText(value);
}

}  // namespace tarnwick::app
