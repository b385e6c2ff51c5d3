// The product's one pipeline for a named pair of formats, for tests that
// convert one file directly (ConvertOggToWav(source, target, options, row)),
// and a converter made of a test's own pipelines per pair.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "engine/format_registry.h"
#include "engine/pipelines.h"

namespace tarnwick {

template <AudioFormat From, AudioFormat To>
bool ConvertPairOf(const std::string& source, const std::string& target,
                   const ConvOptions& options, RowControl& control) {
  return ConvertFile(*FormatOf(From), *FormatOf(To), source, target, options, control);
}

inline constexpr auto ConvertOggToOgg = &ConvertPairOf<FMT_OGG, FMT_OGG>;
inline constexpr auto ConvertOggToMp3 = &ConvertPairOf<FMT_OGG, FMT_MP3>;
inline constexpr auto ConvertOggToWav = &ConvertPairOf<FMT_OGG, FMT_WAV>;
inline constexpr auto ConvertMp3ToOgg = &ConvertPairOf<FMT_MP3, FMT_OGG>;
inline constexpr auto ConvertMp3ToMp3 = &ConvertPairOf<FMT_MP3, FMT_MP3>;
inline constexpr auto ConvertMp3ToWav = &ConvertPairOf<FMT_MP3, FMT_WAV>;
inline constexpr auto ConvertWavToOgg = &ConvertPairOf<FMT_WAV, FMT_OGG>;
inline constexpr auto ConvertWavToMp3 = &ConvertPairOf<FMT_WAV, FMT_MP3>;
inline constexpr auto ConvertWavToWav = &ConvertPairOf<FMT_WAV, FMT_WAV>;

// A converter whose pairs run the test's own pipelines; a pair without one
// runs the product's pipeline when `product` is set, else fails its row, as
// does a pair set to an empty pipeline.
class PairConverter {
 public:
  void Set(AudioFormat from, AudioFormat to, Pipeline pipeline) {
    m_pairs[{from, to}] = std::move(pipeline);
  }
  Converter Make(bool product = false) const {
    return [pairs = m_pairs, product](AudioFormat from, AudioFormat to, const std::string& source,
                                      const std::string& target, const ConvOptions& options,
                                      RowControl& control) {
      const auto it = pairs.find({from, to});
      if (it != pairs.end() && it->second) return it->second(source, target, options, control);
      if (product && it == pairs.end())
        return DefaultConverter()(from, to, source, target, options, control);
      control.Fail("no converter for this pair");
      return false;
    };
  }

 private:
  std::map<std::pair<AudioFormat, AudioFormat>, Pipeline> m_pairs;
};

}  // namespace tarnwick
