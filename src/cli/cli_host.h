// The window seam for a terminal: warnings go to standard error, and on a
// terminal one progress line is redrawn in place. Ctrl-C raises Cancel in
// whichever progress window is working.
#pragma once

#include <cstdio>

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
};

}  // namespace tarnwick
