/*
 * Copies an MP3 reader's stream facts into a fresh entry, which replaces the caller's once
 * complete.
 */
#include "engine/probe_mp3.h"

#include <algorithm>
#include <cstdint>

#include "formats/mp3_reader.h"

namespace tarnwick {

bool ProbeMp3File(const std::string& path, SourceEntry& entry, std::string& reason) {
  CMp3Reader reader;
  if (!reader.Open(path)) {
    reason = reader.m_error;
    return false;
  }

  SourceEntry probed;
  probed.m_path = path;
  probed.m_totalSamples = reader.m_info.nsamp;
  // A negative rate becomes 0 here; cast directly, it would turn into a huge unsigned value.
  probed.m_sampleRate = static_cast<std::uint32_t>(std::max(reader.m_info.samplerate, 0));
  probed.m_bitRate = reader.m_info.bitrate;
  probed.m_channelInfo = static_cast<std::uint32_t>(reader.GetChannelMode());
  probed.m_format = FMT_MP3;
  entry = probed;
  return true;
}

}  // namespace tarnwick
