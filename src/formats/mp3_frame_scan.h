// Counts the frames of an MPEG audio stream by their headers alone, without
// decoding: the exact length and average bit rate of a VBR stream that has
// no Xing frame to state them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

namespace tarnwick {

struct Mp3FrameCount {
  std::uint64_t frames = 0;   // whole frames of the stream
  std::uint64_t bytes = 0;    // their bytes
  int samplesPerFrame = 0;    // per channel
  int sampleRate = 0;
  bool oneBitRate = true;     // every frame has the same bit rate: constant bit rate
  // Where another stream begins, as in files joined end to end: a frame of
  // another version, layer, rate or channel count that the next frame
  // confirms, or a Xing/Info frame after the first frame counted. The walk
  // stops there; 0 when it reached the end.
  std::uint64_t nextStreamAt = 0;

  // kbps over all frames, rounded; 0 without frames.
  int AverageKbps() const;
};

// Walks the frames of `file` from the header at `first` to `end`, leaving out
// an ID3v1 record and an APE tag at the end. A frame counts when its header
// belongs to the same stream as `firstHeader` and it ends before `end`;
// other bytes are skipped until a header whose next frame follows in turn.
// The walk stops where another stream begins (nextStreamAt).
// Nothing when the stretch is longer than `limit` bytes or cannot be read.
// The file position is left anywhere.
std::optional<Mp3FrameCount> CountMp3Frames(std::FILE* file, std::uint64_t first,
                                            std::uint64_t end, const std::uint8_t firstHeader[4],
                                            std::uint64_t limit);

}  // namespace tarnwick
