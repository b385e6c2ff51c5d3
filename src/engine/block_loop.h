// The block loop every pipeline shares: read a block, report progress to the
// row's control, honour Cancel, process and write, until the source ends.
#pragma once

#include <cstdint>

#include "engine/row_control.h"

namespace tarnwick {

// Runs the loop. `read(n, atEnd)` fills the pipeline's block and returns the
// reader's status (false: a decoding error); `write(n)` amplifies, converts
// and writes one block, returning false when the writer failed; `flush()`
// writes what a conversion stage still holds once the source has ended,
// returning false when that write failed.
//
// Returns true when the source was read to its end (also when Cancel, a read
// error or a write error came after the reader had signalled its end).
template <typename Read, typename Write, typename Flush>
bool RunBlockLoop(RowControl& control, std::uint64_t totalSamples, Read&& read, Write&& write,
                  Flush&& flush) {
  control.Start(totalSamples);
  std::uint32_t atEnd = 0;
  for (;;) {
    std::uint32_t n = 0;
    const bool readOk = read(n, atEnd);
    if (!readOk && !atEnd) return false;
    if (n == 0 || !readOk) break;
    control.Advance(n);
    // Cancel fails the run, unless the reader has already delivered its last
    // block: that block is still written, so a run counted as a success is
    // never short of its end.
    if (control.CancelRequested() && !atEnd) return false;
    if (!write(n)) {
      if (!atEnd) return false;
      break;
    }
    if (atEnd) break;
  }
  // A failed flush loses the end of the audio: the run has failed.
  if (!flush()) return false;
  control.Finish();
  return true;
}

}  // namespace tarnwick
