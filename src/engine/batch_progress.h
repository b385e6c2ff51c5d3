// The conversion progress window while a batch runs, drawn on the driver's
// thread from the running rows' counters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio_format.h"
#include "engine/file_progress.h"
#include "engine/row_control.h"
#include "engine/window_seam.h"

namespace tarnwick {

// "Converting 2 of 5 file(s) to MP3..." (WAV for any other target code).
std::string BatchProgressText(AudioFormat target, std::size_t position, std::size_t count);

// One row at a time: as a row's turn begins the lower line names its
// position and the lower bar steps, and the upper line and bar follow that
// row (PolledRowProgress). Several rows at once: the lower bar counts the
// rows that ended and its line names the next position, and the upper line
// and bar show the running rows together (RunningRowsProgress).
class BatchProgress {
 public:
  struct Running {
    std::string_view name;
    const RowControl* control;
  };

  BatchProgress(IProgressWindow& window, AudioFormat target, std::size_t count, bool oneAtATime);

  // Row `index`, whose source file is called `name`, has its turn.
  void RowStarting(std::size_t index, std::string_view name);
  // `running`: the rows converting now, oldest first.
  void Show(const std::vector<Running>& running);
  // A row ended; `control` is that of its pipeline, or null when none ran.
  void RowEnded(const RowControl* control);

 private:
  IProgressWindow& m_window;
  AudioFormat m_target;
  std::size_t m_count;
  std::size_t m_ended = 0;
  bool m_oneAtATime;
  std::optional<PolledRowProgress> m_row;        // one at a time
  std::optional<RunningRowsProgress> m_running;  // several
};

}  // namespace tarnwick
