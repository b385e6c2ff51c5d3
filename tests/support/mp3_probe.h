// Looks inside MP3 files for tests: decodes them fully with LAME's hip_*
// decoder, and walks the MPEG audio frame headers one by one, so a test can
// check rate, channels, length, level, the bit rate of every frame, and what
// follows the last frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::test {

// One MPEG audio frame header (Layer III).
struct Mp3Frame {
  std::size_t offset = 0;     // in the file
  std::size_t size = 0;       // bytes, padding included
  int mpegVersion = 0;        // 1 = MPEG-1, 2 = MPEG-2, 25 = MPEG-2.5
  int bitRateKbps = 0;
  int sampleRate = 0;
  int channelMode = 0;        // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  int samplesPerFrame = 0;    // per channel
  bool xingOrInfo = false;    // carries a Xing, Info or VBRI header instead of audio
  bool blank = false;         // every byte after the header is zero: no audio, as in a
                              // VBR/Info header frame the encoder never filled in
};

// Parses the header at `p` (at least 4 bytes). Nothing when it is not a valid
// Layer III header (sync, version, layer, bit rate and rate indexes). `blank`
// is only set when the whole frame is available.
std::optional<Mp3Frame> ParseMp3FrameHeader(const std::uint8_t* p, std::size_t available);

struct Mp3FrameWalk {
  std::size_t audioStart = 0;  // after an ID3v2 tag, if any
  std::vector<Mp3Frame> frames;
  std::size_t end = 0;  // where the walk stopped: the first byte that does not start a whole frame
};

// Walks consecutive frames from the start of `bytes` (skipping a leading
// ID3v2 tag) until a byte that does not begin a complete frame.
Mp3FrameWalk WalkMp3Frames(const std::string& bytes);

// The whole decoded stream.
struct Mp3Decoded {
  int sampleRate = 0;
  int channels = 0;
  int bitRateKbps = 0;              // as the decoder reports it for the stream
  std::uint64_t totalSamples = 0;   // per channel
  std::vector<std::int16_t> pcm;    // interleaved, channels * totalSamples values
};

// Decodes `bytes` (a trailing 128-byte ID3v1 record is left out). False when
// the decoder reports an error or finds no audio.
bool DecodeMp3Bytes(const std::string& bytes, Mp3Decoded& out);
// Reads and decodes a file; false when it cannot be read or decoded.
bool DecodeMp3File(const std::string& path, Mp3Decoded& out);

}  // namespace tarnwick::test
