/*
 * Takes an Ogg Opus file's listing facts from its reader and writes them straight into the
 * caller's entry.
 */
#include "engine/probe_opus.h"

#include "formats/opus_reader.h"

namespace tarnwick {

bool ProbeOpusFile(const std::string& path, SourceEntry& entry, std::string& reason) {
  COpusReader reader(false);
  if (const Status opened = reader.OpenSource(path); !opened) {
    reason = opened.Reason();
    return false;
  }
  // No field may be set before the open has succeeded, and since the entry is reused, its old
  // target path is cleared explicitly.
  entry.m_path = path;
  entry.m_format = FMT_OPUS;
  entry.m_totalSamples = reader.Facts().length;
  entry.m_sampleRate = COpusReader::kRate;
  entry.m_bitRate = reader.AverageKbps();
  entry.m_channelInfo = static_cast<std::uint32_t>(reader.Channels());
  entry.m_targetPath.clear();
  return true;
}

}  // namespace tarnwick
