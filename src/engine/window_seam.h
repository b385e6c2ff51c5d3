// Everything the engine needs from a window. The Qt program implements these
// with widgets; the command line and the tests use the plain objects of
// engine/plain_window.h. No GUI header is ever included by the core.
//
// Thread contract: every call into these interfaces is made on the thread
// that runs the batch driver or the adding operation (the GUI thread in the
// desktop program), while the rows of a batch convert on worker threads.
// Pipelines never see a window: they report through their
// RowControl (engine/row_control.h), whose atomic counters the driver reads
// between pumps.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// The conversion progress window: one line and bar for the current file
// (upper), one for the batch (lower), and a Cancel button that only raises
// a flag. Once raised, the flag stays raised.
class IProgressWindow {
 public:
  virtual ~IProgressWindow() = default;

  virtual void Show() = 0;
  // Asks the window to go away; the owner does not touch it afterwards.
  virtual void Close() = 0;

  virtual void SetUpperText(const std::string& text) = 0;
  virtual void SetLowerText(const std::string& text) = 0;

  // Width in pixels of the upper bar; the pipelines use it as the bar's range.
  virtual std::uint32_t UpperBarWidth() const = 0;
  virtual void SetUpperRange(std::uint32_t max) = 0;
  virtual void SetUpperPos(std::uint32_t pos) = 0;

  virtual void SetLowerRange(std::uint32_t max) = 0;
  virtual void SetLowerPos(std::uint32_t pos) = 0;
  // Advances the lower bar by one step.
  virtual void StepLower() = 0;

  virtual bool Cancelled() const = 0;
};

// The adding progress window: one line, one bar, Cancel.
class IAddProgressWindow {
 public:
  virtual ~IAddProgressWindow() = default;

  virtual void Show() = 0;
  virtual void Close() = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual void SetRange(std::uint32_t max) = 0;
  virtual void SetPos(std::uint32_t pos) = 0;
  virtual void Step() = 0;
  virtual bool Cancelled() const = 0;
};

// The main window as the engine sees it: the file list's Status cells, the
// window's enabled state, the wait cursor, the progress windows, messages,
// and the desktop's file manager and help viewer.
class IWindowHost {
 public:
  virtual ~IWindowHost() = default;

  // Creates a hidden progress window. The host owns it: the user calls
  // Close() when done and never touches it again; the host destroys it.
  virtual IProgressWindow* CreateProgressWindow() = 0;
  virtual IAddProgressWindow* CreateAddProgressWindow() = 0;

  // Writes `text` into the Status column of list row `row`. `reason` says
  // why a row failed or was refused, or what a written row's file name
  // alone does not tell (the desktop program shows it as the cell's
  // tooltip); it is empty for every other text.
  virtual void SetStatusText(int row, const std::string& text, const std::string& reason) = 0;
  // Scrolls the list until row `row` is entirely visible.
  virtual void EnsureRowVisible(int row) = 0;

  virtual void EnableMainWindow(bool enable) = 0;
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;

  // A warning message box titled "Tarnwick" (the failure summary of adding).
  virtual void ShowWarning(const std::string& text) = 0;
  // Shows `path` selected in the desktop's file manager.
  virtual void ShowInFileManager(const std::string& path) = 0;

  // Lets the front end process its pending events (repaint, the Cancel
  // button) during long work; called between blocks and between files.
  virtual void PumpMessages() = 0;
};

}  // namespace tarnwick
