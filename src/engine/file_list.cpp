/*
 * Probes source files and builds the text the list shows for them. ProbeFile picks the format row
 * by extension and leaves the opening to that row's probe, of which ProbeOggFile has the same
 * shape. The resulting entry is what MakeRowTexts later formats, and the meaning of its channel
 * field depends on the format stored beside it. Paths that could not be added end up in
 * FailureSummary.
 */
#include "engine/file_list.h"

#include <cmath>
#include <cstdio>

#include "engine/format_registry.h"
#include "platform/files.h"
#include "formats/ogg_reader.h"
#include "platform/text.h"

namespace tarnwick {
namespace {

constexpr std::size_t kMaxNamedFailures = 10;

// The format must hold exactly one conversion, and it must be for a long long, such as %lld. Text
// beyond 31 characters is cut off.
std::string Format(const char* format, long long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// For MP3 the channel field is an index into the mode table, so 3 means "Mono" and 4 or more gives
// an empty text. For other formats it is a count: 6 shows as "6", and 0 falls through to "Mono".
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
  // Whole seconds, with the remainder dropped: 8,000,000 samples at 44100 Hz are 181 seconds,
  // shown as "03:01".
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
  // "not an Ogg Vorbis, MP3, WAV or other audio file name": the formats
  // written by title, the read-only ones as "other audio".
  std::vector<std::string> titles;
  bool readOnly = false;
  for (const FormatRow& format : Formats()) {
    // A row without makeWriter can be read but not written. Such rows are not named one by one;
    // they share a single closing title.
    if (format.makeWriter)
      titles.push_back(format.title);
    else
      readOnly = true;
  }
  if (readOnly) titles.push_back("other audio");
  std::string list;
  // The separator depends on the position: three titles A, B and C become "A, B or C", and a lone
  // title gets none.
  for (std::size_t i = 0; i < titles.size(); ++i)
    list += (i == 0 ? "" : i + 1 == titles.size() ? " or " : ", ") + titles[i];
  reason = "not an " + list + " file name";
  return false;
}

// The entry is first touched after Open has succeeded, so a failed probe leaves the caller's
// values as they were.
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
  // No nominal rate (quality mode above 50 kHz writes none): the average.
  if (reader.m_bitRateNominal <= 0 && reader.m_totalSamples > 0) {
    // The sample count is known to be above zero here, so the division by seconds is defined. For
    // example, 1,200,000 audio bytes over 60 seconds give 160 kbps. With no samples either, the
    // truncated nominal value stays.
    const double seconds = static_cast<double>(reader.m_totalSamples) / reader.m_sampleRate;
    entry.m_bitRate = static_cast<std::int32_t>(
        std::lround(static_cast<double>(reader.m_audioBytes) * 8 / seconds / 1000));
  }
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
  // Exactly ten failures are all named without this line; twelve give ten paths followed by it.
  if (failedPaths.size() > kMaxNamedFailures) failures += "<more files>...\n";
  return "Failed to load the following files.\n\n" + failures + "\n" +
         "To get help, please contact <" + supportAddress + ">.";
}

}  // namespace tarnwick
