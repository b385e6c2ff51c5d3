#include "engine/probe_ffmpeg.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "formats/ffmpeg_reader.h"

namespace tarnwick {
namespace {

// The longest a listing decodes a file whose length is only estimated.
constexpr std::chrono::seconds kLongestCount{3};

// The samples per channel `reader` delivers from where it stands to its
// end, as a conversion gets them; nothing when it fails or takes too long.
std::optional<std::uint64_t> CountSamples(CFfmpegReader& reader) {
  const StreamFacts& facts = reader.Facts();
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(facts.bufferChannels) *
                                   AudioReader::kMaxBlock * BytesPerSample(facts.sample.type));
  std::vector<void*> channels;
  for (int k = 0; k < facts.bufferChannels; ++k)
    channels.push_back(buffer.data() + static_cast<std::size_t>(k) * AudioReader::kMaxBlock *
                                           BytesPerSample(facts.sample.type));
  const auto deadline = std::chrono::steady_clock::now() + kLongestCount;
  std::uint64_t samples = 0;
  for (;;) {
    std::uint32_t n = 0;
    const ReadStatus status = reader.Read(channels.data(), n);
    samples += n;
    if (status == ReadStatus::kEnd) return samples;
    if (status == ReadStatus::kError || std::chrono::steady_clock::now() > deadline)
      return std::nullopt;
  }
}

}  // namespace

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
  probed.m_totalSamples = facts.length;
  // Where the length is a guess, the samples that decode, when counting
  // them ends in time (a damaged file keeps the guess: its row says why).
  if (reader.LengthEstimated()) {
    if (const auto counted = CountSamples(reader)) probed.m_totalSamples = *counted;
  }
  probed.m_sampleRate = static_cast<std::uint32_t>(facts.rate);
  probed.m_bitRate = static_cast<std::int32_t>(
      std::min<std::int64_t>(reader.BitRate() / 1000, std::numeric_limits<std::int32_t>::max()));
  probed.m_channelInfo = static_cast<std::uint32_t>(facts.layout.Channels());
  entry = probed;
  return true;
}

}  // namespace tarnwick
