// A line of text in the progress windows (left aligned, vertically
// centred, plain text). It repaints with its window's frames, not on every
// change of its text.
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
