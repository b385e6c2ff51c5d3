// The window seam for a terminal: warnings go to standard error, and on a
// terminal one progress line is redrawn in place. Ctrl-C raises Cancel in
// whichever progress window is working.
#pragma once

#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/plain_window.h"

namespace tarnwick {

class CliWindowHost : public PlainWindowHost {
 public:
  // `progressLine`: draw the progress line on `err` (true on a terminal).
  CliWindowHost(std::FILE* err, bool progressLine);
  ~CliWindowHost() override;

  void ShowWarning(const std::string& text) override;
  // The command line never opens a file manager.
  void ShowInFileManager(const std::string&) override {}
  void PumpMessages() override;
  // Also notes when each row's turn began and ended.
  void SetStatusText(int row, const std::string& text, const std::string& reason) override;
  // Seconds from a row's "Converting..." to its last status; 0 when it never
  // began.
  double RowSeconds(std::size_t row) const;

  // Whether the progress line is drawn (standard error is a terminal).
  bool DrawsProgress() const { return m_progressLine; }
  // Ends the progress line, if one was drawn.
  void EndProgressLine();
  // True once Ctrl-C was pressed.
  static bool Interrupted();
  // Installs the SIGINT handler.
  static void CatchInterrupt();

 private:
  void Draw(const std::string& text);
  std::FILE* m_err;
  bool m_progressLine;
  bool m_lineOpen = false;
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::time_point> m_began, m_ended;
};

}  // namespace tarnwick
