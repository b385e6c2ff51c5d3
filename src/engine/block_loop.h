// The block loop every pipeline shares: read a block, report progress to the
// row's control, honour Cancel, process and write, until the source ends.
#pragma once

#include <cstdint>

#include "engine/pipeline_common.h"
#include "engine/row_control.h"
#include "formats/read_status.h"

namespace tarnwick {

// Runs the loop. `read(n)` fills the pipeline's block with n samples per
// channel and answers the reader's status; `write(n)` amplifies, converts
// and writes one block, returning false when the writer failed; `flush()`
// writes what a conversion stage still holds once the source has ended,
// returning false when that write failed.
//
// Returns true when the source was read to its end: also when Cancel or a
// write error came with the block that ended the stream. A read error fails
// the run, and the reason is recorded in `control`; so does a source that
// ended without delivering any sample, unless it truly holds no audio
// (`holdsNoAudio`): an empty target would pass for a conversion of audio
// that could not be decoded.
template <typename Read, typename Write, typename Flush>
bool RunBlockLoop(RowControl& control, std::uint64_t totalSamples, bool holdsNoAudio, Read&& read,
                  Write&& write, Flush&& flush) {
  control.Start(totalSamples);
  std::uint64_t delivered = 0;
  for (;;) {
    std::uint32_t n = 0;
    const ReadStatus status = read(n);
    if (status == ReadStatus::kError) {
      control.Fail("the source could not be decoded");
      return false;
    }
    const bool last = status == ReadStatus::kEnd;
    if (n == 0) break;
    delivered += n;
    control.Advance(n);
    // Cancel fails the run, unless the reader has already delivered its last
    // block: that block is still written, so a run counted as a success is
    // never short of its end.
    if (control.CancelRequested() && !last) return false;
    if (!write(n)) {
      if (!last) {
        control.Fail(kTargetNotWritten);
        return false;
      }
      break;
    }
    if (last) break;
  }
  if (delivered == 0 && !holdsNoAudio) {
    control.Fail(kNoAudioDecoded);
    return false;
  }
  // A failed flush loses the end of the audio: the run has failed.
  if (!flush()) {
    control.Fail(kTargetNotWritten);
    return false;
  }
  control.Finish();
  return true;
}

}  // namespace tarnwick
