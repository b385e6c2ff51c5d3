// The format of a file and the target of a batch. The numbers are stored;
// the format registry gives each its row, and a code no row has is refused.
#pragma once

namespace tarnwick {

enum AudioFormat : int {
  FMT_OGG = 1000,
  FMT_WAV = 2000,
  FMT_MP3 = 3000,
  FMT_FLAC = 4000,
  FMT_OPUS = 5000,
  FMT_OTHER_AUDIO = 6000,  // read only: the containers FFmpeg reads
};

}  // namespace tarnwick
