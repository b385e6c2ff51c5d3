/*
 * Lists a WAV file's facts from its opened reader, with no decoder selected, so the listing does
 * not depend on one being found.
 */
#include "engine/probe_wav.h"

#include <cstdint>

#include "formats/wav_reader.h"

namespace tarnwick {

bool ProbeWavFile(const std::string& path, SourceEntry& entry, std::string& reason) {
  CWavReader reader;
  if (!reader.Open(path)) {
    reason = reader.m_error;
    return false;
  }

  const WaveFormatEx& record = reader.m_waveFormat;
  // What the data holds, not what the record's sample width would make.
  const std::uint64_t bitRate = reader.StoredBitRate() / 1000;

  // Starting from a fresh entry drops whatever the caller's held, an earlier target path included.
  SourceEntry probed;
  probed.m_path = path;
  probed.m_totalSamples = reader.m_totalSamples;
  probed.m_sampleRate = reader.m_sampleRate;
  probed.m_bitRate = static_cast<std::int32_t>(bitRate);
  probed.m_channelInfo = record.channels;
  probed.m_format = FMT_WAV;
  entry = probed;
  return true;
}

}  // namespace tarnwick
