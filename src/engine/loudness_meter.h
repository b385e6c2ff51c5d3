// EBU R128 / ITU-R BS.1770-4 measurement of PCM blocks: integrated
// loudness (GatedLoudness) and true peak (TruePeak). One meter follows one row; a change of
// rate on the way (a chained source's link) starts a new segment, and the
// figures are taken over every segment, as an album's are over its rows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "formats/channel_layout.h"
#include "tags/replay_gain.h"

namespace tarnwick {

class LoudnessMeter {
 public:
  LoudnessMeter();
  ~LoudnessMeter();
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  // Adds n samples per channel of `channels` (1 or 2) planar buffers
  // (`second` only for two) of `bits` per sample: 8 unsigned, 16, or 32 for
  // floats at full scale 1.0, at `rate` Hz.
  void Add(const void* first, const void* second, std::uint32_t n, int channels, int bits,
           int rate);
  // Adds n samples of every channel of `layout`, one planar buffer each, of
  // `bits` as above; each channel weighted by its position (the LFE left
  // out, back and side channels 1.41).
  void AddChannels(const void* const* planes, std::uint32_t n, const ChannelLayout& layout,
                   int bits, int rate);

  // The figures of everything added; null when nothing of it is loud enough
  // to measure (silence, or less than 0.4 s).
  std::optional<LoudnessFigures> Figures() const;

  // The figures of `meters` taken as one piece of audio: loudness over
  // every block of all of them, the highest peak. Null as above.
  static std::optional<LoudnessFigures> Together(const std::vector<const LoudnessMeter*>& meters);

 private:
  struct Segment;  // audio of one rate

  Segment& SegmentFor(const std::vector<double>& weights, int rate);
  void AddPlanes(const void* const* in, std::uint32_t n, const std::vector<double>& weights,
                 int bits, int rate);
  double Peak() const;

  std::vector<std::unique_ptr<Segment>> m_segments;
  std::vector<double> m_weights;  // of the last segment's channels
  int m_rate = 0;
  std::vector<std::vector<float>> m_planes;  // 8- and 16-bit samples as floats
  std::vector<const float*> m_pointers;      // the planes of one block
  ChannelLayout m_layout;                    // of AddChannels' last block,
  std::vector<double> m_layoutWeights;       // and its channels' weights
};

// The factor that brings `figures` to `targetLufs`, lowered where the
// scaled true peak would pass -1 dBTP; 1 for null (nothing to measure).
double NormaliseFactor(const std::optional<LoudnessFigures>& figures, double targetLufs);

}  // namespace tarnwick
