// Decodes a file with the command-line decoders other players are built on
// (ffmpeg, mpg123), where they are installed, so a test can check that a
// target plays at its exact length outside this program too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick::test {

// The full path of `program` found on PATH; empty when it is not installed.
std::string FindProgram(const std::string& program);

// Samples per channel the tool decodes `path` to (16-bit, at the file's own
// rate and channel count); nothing when the tool is missing or fails.
// ffprobe's check comes first for ffmpeg: a file it cannot read fails.
std::optional<std::uint64_t> FfmpegDecodedSamples(const std::string& path, int channels);
std::optional<std::uint64_t> Mpg123DecodedSamples(const std::string& path, int channels);

// A file's integrated loudness (LUFS) and true peak (dBTP) as ffmpeg's
// ebur128 filter measures them (header gains applied, tags not); nothing
// when ffmpeg is missing or fails.
struct FfmpegLoudness {
  double integrated = 0;
  double truePeak = 0;
};
std::optional<FfmpegLoudness> FfmpegMeasureLoudness(const std::string& path);

}  // namespace tarnwick::test
