// The main window's owner-drawn push button: a face (two bitmaps, or one
// icon) over the part of the skin it covers, a caption in its own font and
// colours, an optional flat 3-D border and a one-pixel shift while pressed.
// The hover face shows while the button is enabled and hovered or pressed.
// When the focus came from the keyboard a dotted rectangle in the caption
// colour shows it, inside the plate; Space and Enter press the button.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPixmap>

namespace tarnwick::app {

class CHoverButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit CHoverButton(QWidget* parent = nullptr);

  // Two bitmap faces. With `resizeToFace` the button takes the normal face's
  // size, plus 1 pixel when it shifts while pressed, plus 2 with a border.
  void SetFaces(const QPixmap& normal, const QPixmap& hover, bool resizeToFace);
  // One icon face, drawn centred; the size is unchanged.
  void SetIconFace(const QPixmap& icon);
  void SetCaptionFont(const QFont& font) { m_font = font; update(); }
  void SetTextColours(const QColor& normal, const QColor& hover);
  void SetTextOffset(int dx, int dy) { m_textOffset = QPoint(dx, dy); update(); }
  void SetDrawText(bool on) { m_drawText = on; update(); }
  void SetBorder(bool on, bool flat = true) { m_border = on; m_flat = flat; update(); }
  void SetPressShift(bool on) { m_pressShift = on; update(); }
  // The skin the button copies the area under itself from, in its parent's
  // coordinates; captured again when the button moves or is resized.
  void SetBackground(const QPixmap* skin) { m_skin = skin; m_background = QPixmap(); update(); }

  bool Hovering() const { return m_hovering; }
  // True while the hover face is shown.
  bool ShowsHoverFace() const;
  QColor CurrentTextColour() const;
  // True while the focus cue is drawn; FocusRect() is where.
  bool ShowsFocusCue() const { return hasFocus() && m_focusCue; }
  QRect FocusRect() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SetHovering(bool on);
  const QPixmap& Background();
  // The area the face and caption use now: inside the border, shifted
  // while pressed.
  QRect ContentRect() const;

  QPixmap m_normalFace, m_hoverFace, m_icon;
  QFont m_font;
  QColor m_textColour, m_hoverTextColour;
  QPoint m_textOffset;
  bool m_drawText = true;
  bool m_border = true;
  bool m_flat = true;
  bool m_pressShift = true;
  const QPixmap* m_skin = nullptr;
  QPixmap m_background;
  bool m_hovering = false;
  bool m_focusCue = false;
};

}  // namespace tarnwick::app
