#include "engine/file_list.h"

#include <cstdio>

#include "engine/format_registry.h"
#include "platform/files.h"
#include "formats/ogg_reader.h"
#include "platform/text.h"

namespace tarnwick {
namespace {

constexpr std::size_t kMaxNamedFailures = 10;

std::string Format(const char* format, long long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string ChannelText(const SourceEntry& entry) {
  if (entry.m_format == FMT_MP3) {
    static const char* const kModes[] = {"Stereo", "Joint Stereo", "Dual Channel", "Mono"};
    return entry.m_channelInfo < 4 ? kModes[entry.m_channelInfo] : "";
  }
  if (entry.m_channelInfo > 2) return Format("%lld", entry.m_channelInfo);
  return entry.m_channelInfo == 2 ? "Stereo" : "Mono";
}

}  // namespace

RowTexts MakeRowTexts(SourceEntry& entry) {
  if (entry.m_sampleRate == 0) entry.m_sampleRate = 1;
  const std::uint64_t seconds = entry.m_totalSamples / entry.m_sampleRate;
  RowTexts row;
  row.name = std::string(FileNamePart(entry.m_path));
  row.length = Format("%02lld", static_cast<long long>(seconds / 60)) + ":" +
               Format("%02lld", static_cast<long long>(seconds % 60));
  row.bitRate = Format("%lld kbps", entry.m_bitRate);
  row.frequency = Format("%lld Hz", entry.m_sampleRate);
  row.channels = ChannelText(entry);
  return row;
}

bool ProbeFile(const std::string& path, SourceEntry& entry, std::string& reason) {
  if (const FormatRow* format = FormatOfPath(path)) return format->probe(path, entry, reason);
  reason = "not an Ogg Vorbis, MP3 or WAV file name";
  return false;
}

bool ProbeOggFile(const std::string& path, SourceEntry& entry, std::string& reason) {
  COggReader reader;
  if (!reader.Open(path)) {
    reason = reader.m_error;
    return false;
  }
  entry.m_path = path;
  entry.m_format = FMT_OGG;
  entry.m_totalSamples = reader.m_totalSamples;
  entry.m_sampleRate = static_cast<std::uint32_t>(reader.m_sampleRate);
  entry.m_bitRate = reader.m_bitRateNominal / 1000;
  entry.m_channelInfo = static_cast<std::uint32_t>(reader.m_channels);
  entry.m_targetPath.clear();
  return true;
}

std::string FailureSummary(const std::vector<std::string>& failedPaths,
                           const std::string& supportAddress) {
  if (failedPaths.empty()) return std::string();
  std::string failures;
  for (std::size_t i = 0; i < failedPaths.size() && i < kMaxNamedFailures; ++i)
    failures += failedPaths[i] + "\n";
  if (failedPaths.size() > kMaxNamedFailures) failures += "<more files>...\n";
  return "Failed to load the following files.\n\n" + failures + "\n" +
         "To get help, please contact <" + supportAddress + ">.";
}

}  // namespace tarnwick
