/*
 * Keeps the full text and shortens it only when it is drawn or asked for, so the result follows
 * the current width and font.
 */
#include "app/progress_text.h"

#include <QPainter>

namespace tarnwick::app {

CProgressText::CProgressText(QWidget* parent) : CDeferredControl(parent) {}

void CProgressText::SetText(const std::string& text) {
  QString value = QString::fromStdString(text);
  if (value == m_text) return;
  m_text = std::move(value);
  // Marks the whole line, because a new text may be shortened at another place.
  MarkChanged(rect());
}

QString CProgressText::ShownText() const {
  return fontMetrics().elidedText(m_text, Qt::ElideMiddle, width());
}

void CProgressText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ShownText());
}

}  // namespace tarnwick::app
