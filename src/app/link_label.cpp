/*
 * Draws a label as a hyperlink and opens its address through the desktop. Mouse and key handlers
 * lead to Activate, which tries the link and records success or shows a warning. Hover, visited
 * and underline state are plain members; after changing one, the code calls UpdateLook, which
 * turns them into the label's font and palette. A font change comes back through changeEvent,
 * which fits the control to its text again.
 */
#include "app/link_label.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include "app/app_style.h"
#include "app/desktop_opener.h"
#include "app/focus_cue.h"
#include "app/open_failure.h"

namespace tarnwick::app {

CLinkLabel::CLinkLabel(QWidget* parent) : QLabel(parent) {
  // A plain static keeps its top edge when fitted; QLabel's default
  // vertical centring would move it.
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::TabFocus);
  UpdateLook();
}

void CLinkLabel::SetUrl(const QString& link) {
  m_link = link;
  // This must come before FitToText, which measures the text. A caption set earlier is kept.
  if (text().isEmpty()) setText(link);
  setToolTip(link);
  FitToText();
}

void CLinkLabel::SetUnderline(int mode) {
  if (mode == m_underline) return;
  m_underline = mode;
  UpdateLook();
}

// Measures with the underline on whatever the current look, so hovering does not change the size.
// The new place is worked out from the current geometry, in the parent's coordinates.
void CLinkLabel::FitToText() {
  QFont underlined = font();
  underlined.setUnderline(true);
  const QFontMetrics metrics(underlined);
  const QSize size(metrics.horizontalAdvance(text()) + 2, metrics.height());
  QRect r = geometry();
  const Qt::Alignment a = alignment();
  int left = r.left();
  // QRect::right() is the last column inside, hence the + 1. A control at x 10, 100 wide, has
  // right() 109; fitted to a width of 60 it starts at 50 and still ends at 109.
  if (a & Qt::AlignRight) left = r.right() + 1 - size.width();
  else if (a & Qt::AlignHCenter) left = r.center().x() - size.width() / 2;
  int top = r.top();
  if (a & Qt::AlignVCenter) top = r.center().y() - size.height() / 2;
  setGeometry(QRect(QPoint(left, top), size));
}

// Hovering takes precedence over visited.
QColor CLinkLabel::CurrentColour() const {
  if (m_hovering) return HoverColour();
  return m_visited ? VisitedColour() : LinkColour();
}

QString CLinkLabel::LinkErrorText(int code) {
  QString reason;
  switch (code) {
    case 0: reason = "The operating system is out\nof memory or resources."; break;
    case 2: reason = "The specified file was not found."; break;
    case 3: reason = "The specified path was not found."; break;
    case 5: reason = "The operating system denied\naccess to the specified file."; break;
    case 8: reason = "There was not enough memory to complete the operation."; break;
    case 11: reason = "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."; break;
    case 26: reason = "A sharing violation occurred. "; break;
    case 27: reason = "The filename association is\nincomplete or invalid."; break;
    case 28:
      reason = "The DDE transaction could not\nbe completed because the request timed out.";
      break;
    case 29: reason = "The DDE transaction failed."; break;
    case 30:
      reason = "The DDE transaction could not\nbe completed because other DDE transactions\nwere "
               "being processed.";
      break;
    case 31: reason = "There is no application associated\nwith the given filename extension."; break;
    case 32: reason = "The specified dynamic-link library was not found."; break;
    // An unlisted code is shown by number: 99 gives "Unknown Error (99) occurred."
    default: reason = QString("Unknown Error (%1) occurred.").arg(code); break;
  }
  return "Unable to open hyperlink:\n\n" + reason;
}

QString CLinkLabel::LinkFailureText(const QString& link) {
  const QUrl url(link);
  // Both values go into one arg() call, which fills the markers in a single pass. With chained
  // calls, a "%2F" inside the link would be taken for the marker %2.
  return QStringLiteral("Unable to open hyperlink:\n\n%1\n\n%2")
      .arg(link, CannotOpenAddressReason(url));
}

void CLinkLabel::Activate() {
  // The hover colour would hide the visited one while the pointer is still over the label, so
  // hovering is dropped first; the next enterEvent sets it again.
  m_hovering = false;
  const QUrl url(m_link);
  // An empty or invalid link does not reach the desktop and goes straight to the warning. A
  // failure leaves m_visited as it was, so a link opened earlier stays visited.
  if (url.isValid() && !url.isEmpty() && DesktopOpener().OpenUrl(url)) {
    m_visited = true;
  } else {
    Beep();
    ShowWarningBox(this, LinkFailureText(m_link));
  }
  UpdateLook();
}

void CLinkLabel::enterEvent(QEnterEvent* event) {
  m_hovering = true;
  UpdateLook();
  QLabel::enterEvent(event);
}

void CLinkLabel::leaveEvent(QEvent* event) {
  m_hovering = false;
  UpdateLook();
  QLabel::leaveEvent(event);
}

void CLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // The release must fall inside the label, so dragging off before letting go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    Activate();
  }
  QLabel::mouseReleaseEvent(event);
}

void CLinkLabel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // KeypadModifier is allowed for the keypad's Enter; with Ctrl, Shift or Alt the key goes on
      // to the base class.
      if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        Activate();
        event->accept();
        return;
      }
      break;
    default:
      break;
  }
  QLabel::keyPressEvent(event);
}

void CLinkLabel::focusInEvent(QFocusEvent* event) {
  m_focusCue = FocusCueAfter(event->reason(), m_focusCue);
  QLabel::focusInEvent(event);
  update();
}

void CLinkLabel::focusOutEvent(QFocusEvent* event) {
  QLabel::focusOutEvent(event);
  update();
}

void CLinkLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!ShowsFocusCue()) return;
  QPainter painter(this);
  // Drawn after the base class so that it lies over the text, in the text's present colour.
  DrawFocusRect(painter, rect(), CurrentColour());
}

void CLinkLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // UpdateLook's own setFont also arrives here. FitToText does not set the font, so this cannot
  // loop.
  if (event->type() == QEvent::FontChange) FitToText();
}

void CLinkLabel::UpdateLook() {
  QFont f = font();
  // In mode -1 the underline follows the pointer; any value other than 1 and -1 gives none.
  f.setUnderline(m_underline == 1 || (m_underline == -1 && m_hovering));
  // Setting the font only when it differs avoids a needless FontChange and refit.
  if (f != font()) setFont(f);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, CurrentColour());
  setPalette(p);
  update();
}

}  // namespace tarnwick::app
