// A line of text in the progress windows (left aligned, vertically
// centred, plain text). A line too long for the window is shortened in its
// middle, so a long file name keeps the percentage after it in view. It
// repaints with its window's frames, not on every change of its text.
#pragma once

#include <string>

#include <QString>

#include "app/deferred_control.h"

namespace tarnwick::app {

class CProgressText : public CDeferredControl {
  Q_OBJECT

 public:
  explicit CProgressText(QWidget* parent = nullptr);

  QString text() const { return m_text; }
  // The text as drawn: shortened in the middle when it does not fit.
  QString ShownText() const;
  // The engine's UTF-8 text; nothing happens when it is unchanged.
  void SetText(const std::string& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Screen readers hear the text of each frame, not of every change.
  void OnPresent() override { setAccessibleName(m_text); }

 private:
  QString m_text;
};

}  // namespace tarnwick::app
