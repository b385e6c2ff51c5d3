/*
 * Paints a button in layers from stored state: the copied skin, a border, an icon or face, the
 * caption and the focus cue. Setters and event handlers change members and ask for a repaint;
 * paintEvent then derives the look from them together with Qt's enabled, down and focus states.
 * The skin copy is made on the first paint that needs it, and dropped when the button moves or
 * changes size. ContentRect is the shared geometry, so face, caption and focus cue shift together
 * while the button is pressed.
 */
#include "app/hover_button.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

#include "app/app_style.h"
#include "app/focus_cue.h"

namespace tarnwick::app {

CHoverButton::CHoverButton(QWidget* parent) : QAbstractButton(parent), m_font(SansFont(11)) {
  // Both caption colours start as the palette's button text and keep that value until
  // SetTextColours replaces them. The disabled colour is instead looked up in the palette at each
  // use.
  m_textColour = m_hoverTextColour = palette().color(QPalette::ButtonText);
  // Tracking delivers move events with no mouse button held, which mouseMoveEvent needs to note
  // hovering. With TabFocus a click does not take the focus.
  setMouseTracking(true);
  setFocusPolicy(Qt::TabFocus);
  // The drawing covers the whole button; nothing is erased first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// The press shift and border flags are read here and their setters do not resize, so set them
// before calling with `resizeToFace`. With both on, a 40x20 face makes a 43x23 button. The size is
// in device-independent pixels: an 80x40 bitmap at ratio 2 also counts as 40x20. A null normal
// face leaves the size alone.
void CHoverButton::SetFaces(const QPixmap& normal, const QPixmap& hover, bool resizeToFace) {
  m_normalFace = normal;
  m_hoverFace = hover;
  if (resizeToFace && !normal.isNull()) {
    QSize size = normal.deviceIndependentSize().toSize();
    if (m_pressShift) size += QSize(1, 1);
    if (m_border) size += QSize(2, 2);
    resize(size);
  }
  update();
}

void CHoverButton::SetIconFace(const QPixmap& icon) {
  m_icon = icon;
  update();
}

void CHoverButton::SetTextColours(const QColor& normal, const QColor& hover) {
  m_textColour = normal;
  m_hoverTextColour = hover;
  update();
}

bool CHoverButton::ShowsHoverFace() const { return isEnabled() && (m_hovering || isDown()); }

QColor CHoverButton::CurrentTextColour() const {
  if (!isEnabled()) return palette().color(QPalette::Disabled, QPalette::ButtonText);
  return ShowsHoverFace() ? m_hoverTextColour : m_textColour;
}

QSize CHoverButton::sizeHint() const { return size(); }

// The skin is held by pointer and not owned, so it must live as long as it is set here. Without a
// usable skin the result stays null, and paintEvent fills with the window colour instead.
const QPixmap& CHoverButton::Background() {
  if (m_background.isNull() && m_skin != nullptr && !m_skin->isNull()) {
    // The skin's own pixels under the button, at the skin's pixel ratio.
    const qreal dpr = m_skin->devicePixelRatio();
    // Geometry is in logical pixels and copy() takes device pixels. At ratio 1.5 a 30x10 button at
    // (10,20) copies 45x15 pixels from (15,30); fractional edges are rounded outwards.
    const QRectF area(QPointF(geometry().topLeft()) * dpr, QSizeF(geometry().size()) * dpr);
    m_background = m_skin->copy(area.toAlignedRect());
    m_background.setDevicePixelRatio(dpr);
  }
  return m_background;
}

// For a 43x23 button with a border this is 41x21 at (1,1), moved to (2,2) while pressed with its
// size unchanged.
QRect CHoverButton::ContentRect() const {
  QRect content = rect();
  if (m_border) content.adjust(1, 1, -1, -1);
  if (isDown() && isEnabled() && m_pressShift) content.translate(1, 1);
  return content;
}

QRect CHoverButton::FocusRect() const {
  const QRect content = ContentRect();
  // Inside the plate, clear of its rounded edge; around the glyph or text
  // of a button without a plate.
  if (!m_normalFace.isNull() && m_icon.isNull()) {
    // The plate is drawn at its own size from the content's top left, so the cue follows the face
    // and not the button: a 40x20 face at (1,1) gives 34x14 at (4,4).
    return QRect(content.topLeft(), m_normalFace.deviceIndependentSize().toSize())
        .adjusted(3, 3, -3, -3);
  }
  return content.adjusted(1, 1, -1, -1);
}

void CHoverButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPixmap& background = Background();
  if (background.isNull()) {
    painter.fillRect(rect(), palette().color(QPalette::Window));
  } else {
    painter.drawPixmap(0, 0, background);
  }

  const bool pressed = isDown() && isEnabled();
  if (m_border) {
    // A flat button has no border lines until hovered, yet ContentRect still reserves their space,
    // so the face does not jump when they appear.
    const bool raised = pressed ? false : (!m_flat || m_hovering);
    const bool sunken = pressed;
    if (raised || sunken) {
      const QColor light = palette().color(QPalette::Light);
      const QColor dark = palette().color(QPalette::Dark);
      const QColor topLeft = sunken ? dark : light;
      const QColor bottomRight = sunken ? light : dark;
      const QRect r = rect().adjusted(0, 0, -1, -1);
      painter.setPen(topLeft);
      painter.drawLine(r.topLeft(), r.topRight());
      painter.drawLine(r.topLeft(), r.bottomLeft());
      painter.setPen(bottomRight);
      painter.drawLine(r.bottomLeft(), r.bottomRight());
      painter.drawLine(r.topRight(), r.bottomRight());
    }
  }
  const QRect content = ContentRect();

  if (!m_icon.isNull()) {
    const QSize s = m_icon.deviceIndependentSize().toSize();
    painter.drawPixmap(content.x() + (content.width() - s.width()) / 2,
                       content.y() + (content.height() - s.height()) / 2, m_icon);
  } else {
    // Without a hover face the normal one stays, while the caption still takes its hover colour.
    const QPixmap& face = ShowsHoverFace() && !m_hoverFace.isNull() ? m_hoverFace : m_normalFace;
    if (!face.isNull()) painter.drawPixmap(content.topLeft(), face);
  }

  if (m_drawText && !text().isEmpty()) {
    painter.setFont(m_font);
    painter.setPen(CurrentTextColour());
    const QRect textRect = content.translated(m_textOffset);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                     text());
  }

  if (ShowsFocusCue()) DrawFocusRect(painter, FocusRect(), CurrentTextColour());
}

void CHoverButton::SetHovering(bool on) {
  // Mouse moves call this repeatedly; returning early saves a repaint for each.
  if (m_hovering == on) return;
  m_hovering = on;
  update();
}

void CHoverButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  SetHovering(true);
}

void CHoverButton::mouseMoveEvent(QMouseEvent* event) {
  QAbstractButton::mouseMoveEvent(event);
  SetHovering(true);
}

void CHoverButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  SetHovering(false);
}

void CHoverButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  m_background = QPixmap();
}

void CHoverButton::moveEvent(QMoveEvent* event) {
  QAbstractButton::moveEvent(event);
  m_background = QPixmap();
}

void CHoverButton::focusInEvent(QFocusEvent* event) {
  // The cue's previous state is passed in because the result may depend on it as well as on the
  // reason.
  m_focusCue = FocusCueAfter(event->reason(), m_focusCue);
  QAbstractButton::focusInEvent(event);
  update();
}

void CHoverButton::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  // ShowsFocusCue also tests hasFocus(), so a repaint is enough to remove the cue; m_focusCue is
  // kept for the next focusInEvent.
  update();
}

void CHoverButton::keyPressEvent(QKeyEvent* event) {
  // Enter presses the focused button, as Space does.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad's Enter carries KeypadModifier, so that one is ignored. Enter with Ctrl, Shift or
  // Alt goes to the base class.
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    animateClick();
    event->accept();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

}  // namespace tarnwick::app
