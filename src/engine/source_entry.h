// One row of the file list: the source, its stream facts, and the target of
// the last conversion that produced a file for it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/audio_format.h"

namespace tarnwick {

struct SourceEntry {
  std::string m_path;               // full source path as it was added
  std::uint32_t m_channelInfo = 0;  // MP3: channel mode 0..3; Ogg and WAV: channel count
  std::uint32_t m_sampleRate = 0;   // Hz; made 1 when the row is filled if it was 0
  std::int32_t m_bitRate = 0;       // kbps
  std::uint64_t m_totalSamples = 0; // samples per channel
  AudioFormat m_format = FMT_OGG;
  std::string m_targetPath;         // set by the output policy; emptied on failure
};

}  // namespace tarnwick
