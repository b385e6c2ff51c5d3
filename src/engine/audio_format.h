// The format of a file and the target of a batch. The numbers are stored.
#pragma once

namespace tarnwick {

enum AudioFormat : int {
  FMT_OGG = 1000,
  FMT_WAV = 2000,  // any target code other than FMT_OGG and FMT_MP3 means WAV
  FMT_MP3 = 3000,
  FMT_OTHER_AUDIO = 6000,  // read only: the containers FFmpeg reads
};

}  // namespace tarnwick
