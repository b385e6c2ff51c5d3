/*
 * Derives a FLAC file's listing facts from its stream header and file size, building them in a
 * local entry that replaces the caller's only at the end.
 */
#include "engine/probe_flac.h"

#include <algorithm>
#include <cstdint>

#include "formats/flac_reader.h"
#include "platform/files.h"

namespace tarnwick {

bool ProbeFlacFile(const std::string& path, SourceEntry& entry, std::string& reason) {
  CFlacReader reader;
  if (const Status opened = reader.OpenSource(path); !opened) {
    reason = opened.Reason();
    return false;
  }
  const FlacStreamInfo& info = reader.Info();
  // Zero samples means the stream states no length, so the frames are counted instead.
  const std::uint64_t samples = info.samples > 0 ? info.samples : reader.CountFrames();
  const std::uint64_t size = GetFileSize(path).value_or(0);
  // An unknown size counts as 0, and the comparison keeps the unsigned subtraction from wrapping.
  // With 3,000,000 audio bytes and 1,323,000 samples at 44100 Hz (30 s), the rate below is 800
  // kbps.
  const std::uint64_t audioBytes = size > info.audioOffset ? size - info.audioOffset : 0;
  // kbps = bytes × 8 / (samples / rate) / 1000, in 64 bits for any length.
  const std::uint64_t bitRate =
      samples > 0 ? audioBytes * 8 * static_cast<std::uint64_t>(info.rate) / samples / 1000 : 0;

  SourceEntry probed;
  probed.m_path = path;
  probed.m_format = FMT_FLAC;
  probed.m_sampleRate = static_cast<std::uint32_t>(info.rate);
  probed.m_channelInfo = static_cast<std::uint32_t>(info.channels);
  probed.m_totalSamples = samples;
  probed.m_bitRate = static_cast<std::int32_t>(std::min<std::uint64_t>(bitRate, INT32_MAX));
  entry = probed;
  return true;
}

}  // namespace tarnwick
