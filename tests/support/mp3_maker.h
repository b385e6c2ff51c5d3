// Test MP3 files made at run time with libmp3lame: CBR or VBR frames of a
// tone, with or without the Xing/Info header frame, and the things that may
// surround the frames in a file (ID3v2 tag, "AiD" header, junk, ID3v1 tag).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tags/tag_fields.h"

namespace tarnwick::test {

// LAME's channel modes.
enum class Mp3Mode { kAuto = -1, kStereo = 0, kJointStereo = 1, kMono = 3 };

struct TestMp3Spec {
  int sampleRate = 44100;
  int channels = 2;
  std::size_t frames = 44100;  // samples per channel fed to the encoder
  double toneHz = 1000.0;      // the same sine in every channel
  double amplitude = 0.5;      // peak, fraction of full scale
  // Fed to every channel instead of the tone when not empty (`frames` is then its size).
  std::vector<std::int16_t> samples;

  int bitrate = 128;  // kbps, for CBR
  Mp3Mode mode = Mp3Mode::kAuto;
  bool vbr = false;         // VBR at quality vbrQuality instead of CBR
  int vbrQuality = 4;       // 0 best .. 9
  int abrKbps = 0;          // above 0: VBR at this average bit rate (ABR) instead
  bool infoHeader = false;  // the Xing (VBR) or Info (CBR) header frame first
  bool freeFormat = false;  // CBR frames with bit-rate index 0
};

// The encoded frames only. Empty when the encoder refuses the settings.
std::string EncodeTestMp3(const TestMp3Spec& spec);

// An ID3v2.3 tag of exactly `totalBytes` bytes (at least 10): the 10-byte
// header with its synchsafe size, then zero padding.
std::string Id3v2Tag(std::size_t totalBytes);

// An "AiD" header of `totalBytes` bytes (at least 6): the 4 magic bytes, the
// 16-bit little-endian length, zero filler.
std::string AidHeader(std::uint16_t totalBytes);

// An ID3v1 record with the given texts (cut to their fields), genre and track.
Id3v1Record MakeId3v1(const std::string& title, const std::string& artist, std::uint8_t genre,
                      std::uint8_t track);

// A whole file: prefix bytes, the frames, an optional ID3v1 record.
struct TestMp3File {
  TestMp3Spec audio;
  std::string prefix;  // e.g. Id3v2Tag(4096), AidHeader(..), junk
  std::optional<Id3v1Record> id3v1;
};

// The file's bytes; empty when encoding failed.
std::string MakeTestMp3(const TestMp3File& file);
// Writes the file; false when encoding or writing failed.
bool WriteTestMp3(const std::string& path, const TestMp3File& file);

// `bytes` whose Xing/Info frame (the first frame, after `prefix` bytes) no
// longer states the frame count: its flag cleared and the fields after it
// moved up over it, the frame keeping its size; LAME's extension, moved with
// them, gets the CRC of its new place. Empty when there is no such frame
// with a count.
std::string WithoutFrameCount(std::string bytes, std::size_t prefix);

}  // namespace tarnwick::test
