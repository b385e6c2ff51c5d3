// A row control for tests that run a pipeline directly: a plain progress
// window shows the row as the one-at-a-time driver would, and `onPump` runs
// where the driver pumps the window (tests raise Cancel there).
#pragma once

#include <functional>
#include <string>

#include "engine/file_progress.h"
#include "engine/plain_window.h"
#include "engine/row_control.h"

namespace tarnwick {

class TestRow {
 public:
  explicit TestRow(std::string name = "test", std::uint32_t barWidth = 459)
      : window(barWidth), m_observer(window, name, [this] { Pump(); }) {}

  operator RowControl&() { return control; }
  // Raises the window's Cancel flag, as its button does.
  void Cancel() { window.Cancel(); }

  PlainProgressWindow window;
  std::function<void()> onPump;
  int pumps = 0;

 private:
  void Pump() {
    ++pumps;
    if (onPump) onPump();
  }
  WindowRowObserver m_observer;

 public:
  RowControl control{&m_observer};
};

}  // namespace tarnwick
