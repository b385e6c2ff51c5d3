// A control of the progress windows that does not repaint on every change.
// The work sets values hundreds of times a second; the control keeps each
// value at once (so it can always be read back) but gathers the area that
// changed and repaints it only when its window presents the next frame.
#pragma once

#include <functional>

#include <QRect>
#include <QWidget>

namespace tarnwick::app {

class CDeferredControl : public QWidget {
  Q_OBJECT

 public:
  explicit CDeferredControl(QWidget* parent = nullptr);

  // Called when the first change after a frame comes, so the window can
  // schedule the next one. Without a hook every change repaints at once.
  void SetChangeHook(std::function<void()> hook) { m_changed = std::move(hook); }
  // Repaints what changed since the last frame.
  void Present();

 protected:
  // `area` (widget coordinates) shows something else now.
  void MarkChanged(const QRect& area);
  // Runs once per frame that repaints the control, before it repaints.
  virtual void OnPresent() {}

 private:
  QRect m_dirty;
  std::function<void()> m_changed;
};

}  // namespace tarnwick::app
