// The block loop every pipeline shares: read a block, show progress, pump
// messages, honour Cancel, process and write, until the source ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/shared_helpers.h"
#include "engine/window_seam.h"

namespace tarnwick {

// The progress rules of one file: the percentage text moves only forward
// (at most 101 texts per file) and the upper bar is set only when it grows.
class FileProgress {
 public:
  // Sets the upper bar's range to its pixel width and its position to 0.
  FileProgress(IProgressWindow& window, std::string_view name, std::uint32_t totalSamples);

  // Counts `n` more samples per channel read.
  void Advance(std::uint32_t n);
  // Shows 100 % and a full bar unless 100 % was shown already.
  void Finish();

  static std::string Text(std::string_view name, std::uint32_t percent);

 private:
  IProgressWindow& m_window;
  std::string m_name;
  std::uint32_t m_perPercent, m_width, m_perUnit;
  std::uint32_t m_done = 0, m_lastPercent = 0, m_lastPos = 0;
};

// Runs the loop. `read(n, atEnd)` fills the pipeline's block and returns the
// reader's status (false: a decoding error); `write(n)` amplifies, converts
// and writes one block, returning false when the writer failed; `flush()`
// writes what a conversion stage still holds once the source has ended,
// returning false when that write failed.
//
// Returns true when the source was read to its end (also when Cancel, a read
// error or a write error came after the reader had signalled its end).
template <typename Read, typename Write, typename Flush>
bool RunBlockLoop(IProgressWindow& window, std::string_view name, std::uint32_t totalSamples,
                  Read&& read, Write&& write, Flush&& flush) {
  FileProgress progress(window, name, totalSamples);
  std::uint32_t atEnd = 0;
  for (;;) {
    std::uint32_t n = 0;
    const bool readOk = read(n, atEnd);
    if (!readOk && !atEnd) return false;
    if (n == 0 || !readOk) break;
    progress.Advance(n);
    PumpMessages();
    // Cancel fails the run, unless the reader has already delivered its last
    // block: that block is still written, so a run counted as a success is
    // never short of its end.
    if (window.Cancelled() && !atEnd) return false;
    if (!write(n)) {
      if (!atEnd) return false;
      break;
    }
    if (atEnd) break;
  }
  // A failed flush loses the end of the audio: the run has failed.
  if (!flush()) return false;
  progress.Finish();
  return true;
}

// Amplification of one target: on when the flag is set and the coefficient
// is not 100; the factor is coefficient × 0.01 held as a 32-bit float.
struct Amplification {
  bool on = false;
  float factor = 1.0f;
};
Amplification AmplificationFor(std::int32_t amplifyFlag, std::int32_t coefficient);

}  // namespace tarnwick
