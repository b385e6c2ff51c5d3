/*
 * Measures files with external command-line tools and reads the answer from their output. Each
 * measuring function first looks its tool up on PATH, then runs it; a missing tool or a non-zero
 * exit gives nothing. Sample counts come from the size of the raw PCM on standard output, loudness
 * from the text on standard error.
 */
#include "support/decoder_tools.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/run_program.h"

namespace tarnwick::test {

std::string FindProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t from = 0;
  while (from <= dirs.size()) {
    // At the last entry `find` gives npos, which the minimum turns into the string's end; `from`
    // then passes the end and the loop stops. Empty entries are skipped: "/a::/b" tries just /a
    // and /b.
    const std::size_t colon = std::min(dirs.find(':', from), dirs.size());
    const std::string candidate = dirs.substr(from, colon - from) + "/" + program;
    if (colon > from && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    from = colon + 1;
  }
  return {};
}

namespace {

std::optional<std::uint64_t> SamplesOf(const ProgramResult& r, int channels) {
  if (r.exitCode != 0 || channels < 1) return std::nullopt;
  // Two bytes per sample and channel: 176400 bytes of stereo are 44100 samples.
  return r.out.size() / (2u * static_cast<unsigned>(channels));
}

}  // namespace

std::optional<std::uint64_t> FfmpegDecodedSamples(const std::string& path, int channels) {
  const std::string ffprobe = FindProgram("ffprobe"), ffmpeg = FindProgram("ffmpeg");
  if (ffprobe.empty() || ffmpeg.empty()) return std::nullopt;
  if (RunProgram(ffprobe, {"-v", "error", path}).exitCode != 0) return std::nullopt;
  return SamplesOf(RunProgram(ffmpeg, {"-v", "error", "-i", path, "-f", "s16le", "-"}), channels);
}

std::optional<std::uint64_t> Mpg123DecodedSamples(const std::string& path, int channels) {
  const std::string mpg123 = FindProgram("mpg123");
  if (mpg123.empty()) return std::nullopt;
  return SamplesOf(RunProgram(mpg123, {"-q", "-s", path}), channels);
}

std::optional<FfmpegLoudness> FfmpegMeasureLoudness(const std::string& path) {
  const std::string ffmpeg = FindProgram("ffmpeg");
  if (ffmpeg.empty()) return std::nullopt;
  const ProgramResult r = RunProgram(
      ffmpeg, {"-nostats", "-hide_banner", "-i", path, "-af", "ebur128=peak=true", "-f", "null", "-"});
  if (r.exitCode != 0) return std::nullopt;
  // The summary comes last: "I:  -16.0 LUFS" and, under "True peak:",
  // "Peak:  -1.2 dBFS".
  const std::size_t summary = r.err.rfind("Summary:");
  // The filter also logs running values labelled "I:", so the search starts at the last summary.
  if (summary == std::string::npos) return std::nullopt;
  const auto valueAfter = [&](const char* label, double& value) {
    const std::size_t at = r.err.find(label, summary);
    if (at == std::string::npos) return false;
    // strtod skips the leading blanks and stops at the unit.
    value = std::strtod(r.err.c_str() + at + std::strlen(label), nullptr);
    return true;
  };
  FfmpegLoudness out;
  if (!valueAfter("I:", out.integrated) || !valueAfter("Peak:", out.truePeak)) return std::nullopt;
  return out;
}

}  // namespace tarnwick::test
