// A text that opens a link when clicked, or on Space or Enter once Tab gave
// it the focus: hand cursor, the link as tooltip, and its colours for the
// normal, hovered and visited states. Used by the About box and the MP3
// options page.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

namespace tarnwick::app {

class CLinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit CLinkLabel(QWidget* parent = nullptr);

  // Stores the link, fits the control to its text and shows the link as
  // tooltip. An empty text shows the link itself.
  void SetUrl(const QString& link);
  QString Url() const { return m_link; }
  // 1 always underlined, 0 never, -1 only while hovered.
  void SetUnderline(int mode);
  int Underline() const { return m_underline; }
  // Resizes the control to its text, keeping its left edge (right edge or
  // centre for right-aligned or centred text) and its top edge.
  void FitToText();

  bool Hovering() const { return m_hovering; }
  bool Visited() const { return m_visited; }
  // The colour the text is drawn in now.
  QColor CurrentColour() const;

  static QColor LinkColour() { return QColor(0, 0, 238); }
  static QColor VisitedColour() { return QColor(85, 26, 139); }
  static QColor HoverColour() { return QColor(255, 0, 0); }

  // "Unable to open hyperlink:\n\n" and the reason for a failure code.
  static QString LinkErrorText(int code);
  // "Unable to open hyperlink:\n\n", the link, and why the desktop did not
  // open it.
  static QString LinkFailureText(const QString& link);

  // Opens the link as a click does: visited on success, else a beep and a
  // warning.
  void Activate();
  // True while the focus cue (a dotted rectangle) is drawn.
  bool ShowsFocusCue() const { return hasFocus() && m_focusCue; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void UpdateLook();

  QString m_link;
  int m_underline = -1;
  bool m_hovering = false;
  bool m_visited = false;
  bool m_focusCue = false;
};

}  // namespace tarnwick::app
