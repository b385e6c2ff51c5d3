#include "engine/probe_ffmpeg.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "formats/ffmpeg_reader.h"

namespace tarnwick {

bool ProbeFfmpegFile(const std::string& path, SourceEntry& entry, std::string& reason) {
  CFfmpegReader reader;
  if (const Status opened = reader.OpenSource(path); !opened) {
    reason = opened.Reason();
    return false;
  }
  const StreamFacts& facts = reader.Facts();
  SourceEntry probed;
  probed.m_path = path;
  probed.m_format = FMT_OTHER_AUDIO;
  probed.m_totalSamples = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(facts.length, std::numeric_limits<std::uint32_t>::max()));
  probed.m_sampleRate = static_cast<std::uint32_t>(facts.rate);
  probed.m_bitRate = static_cast<std::int32_t>(
      std::min<std::int64_t>(reader.BitRate() / 1000, std::numeric_limits<std::int32_t>::max()));
  probed.m_channelInfo = static_cast<std::uint32_t>(facts.layout.Channels());
  entry = probed;
  return true;
}

}  // namespace tarnwick
