// Test files in the containers read through FFmpeg, made at run time with
// FFmpeg's own encoders and muxers: M4A with AAC or ALAC, raw AAC, AIFF,
// CAF, WavPack, Matroska, ASF/WMA, AC-3, TTA, Wave64, AU; with tags, a
// cover, a video stream, or no audio at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick::test {

struct AvTestSpec {
  std::string muxer = "ipod";  // FFmpeg's muxer name ("ipod" makes .m4a)
  std::string codec = "aac";   // FFmpeg's encoder name; empty: no audio stream
  int channels = 2;
  std::string layout;  // FFmpeg's layout name ("5.1"); empty: the default for the count
  int rate = 44100;
  // Interleaved samples at full 32-bit scale (a 16-bit sample shifted up by
  // 16, a 24-bit one by 8). Empty: `frames` of the 16-bit tone of MakePcm.
  std::vector<std::int32_t> pcm;
  std::size_t frames = 44100;
  // The depth the encoder is given: 16 (its 16-bit format), 24 (its 32-bit
  // format with 24 valid bits), or 0 (its first format; floats take the
  // samples scaled to 1.0).
  int bits = 16;
  std::int64_t bitRate = 0;  // for lossy encoders; 0 for their default
  std::vector<std::pair<std::string, std::string>> metadata;  // the file's
  std::vector<std::pair<std::string, std::string>> muxerOptions;
  // A small PNG made by FFmpeg's encoder, as an attached picture.
  bool cover = false;
  // A short MPEG-4 video stream ahead of the audio.
  bool video = false;
};

// Writes the file; false with `error` saying why when a library refused.
bool WriteAvTestFile(const std::string& path, const AvTestSpec& spec, std::string* error = nullptr);

// The bytes of a small PNG picture made by FFmpeg's encoder.
std::string TestPng();

// A 16-bit tone (MakePcm's) at full 32-bit scale, and noise filling all 24
// high bits, interleaved, from a fixed seed.
std::vector<std::int32_t> Tone32(int channels, int rate, std::size_t frames);
std::vector<std::int32_t> Noise24(int channels, std::size_t frames, std::uint32_t seed = 5);

// The samples of `pcm` at 16 bits (shifted down) and one channel of them.
std::vector<std::int16_t> To16(const std::vector<std::int32_t>& pcm);

}  // namespace tarnwick::test
