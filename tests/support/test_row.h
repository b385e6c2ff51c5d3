// A row control for tests that run a pipeline directly, on their own
// thread: a plain progress window shows the row block by block by the
// progress rules of the batch, and `onPump` runs after every block (tests
// raise Cancel there).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/file_progress.h"
#include "engine/plain_window.h"
#include "engine/row_control.h"

namespace tarnwick {

// Shows each block of a row in `window` as it comes, then runs `pump` and
// passes the window's Cancel flag on to the row.
class WindowRowObserver : public IRowObserver {
 public:
  WindowRowObserver(IProgressWindow& window, std::string_view name, std::function<void()> pump)
      : m_window(window), m_name(name), m_pump(std::move(pump)) {}

  void OnStart(std::uint64_t total) override {
    m_done = 0;
    m_progress.emplace(m_window, m_name, static_cast<std::uint32_t>(total));
  }
  bool OnBlock(std::uint64_t done) override {
    if (!m_progress) OnStart(0);
    m_progress->Advance(static_cast<std::uint32_t>(done - m_done));
    m_done = done;
    if (m_pump) m_pump();
    return m_window.Cancelled();
  }
  void OnFinish() override {
    if (m_progress) m_progress->Finish();
  }

 private:
  IProgressWindow& m_window;
  std::string m_name;
  std::function<void()> m_pump;
  std::optional<FileProgress> m_progress;
  std::uint64_t m_done = 0;
};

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
