#include "app/deferred_control.h"

namespace tarnwick::app {

CDeferredControl::CDeferredControl(QWidget* parent) : QWidget(parent) {
  // The control paints every pixel of itself: the window behind it is never
  // repainted for it.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CDeferredControl::Present() {
  if (m_dirty.isEmpty()) return;
  OnPresent();
  update(m_dirty);
  m_dirty = QRect();
}

void CDeferredControl::MarkChanged(const QRect& area) {
  if (area.isEmpty()) return;
  const bool first = m_dirty.isEmpty();
  m_dirty |= area;
  if (!m_changed) {
    Present();
  } else if (first) {
    m_changed();
  }
}

}  // namespace tarnwick::app
