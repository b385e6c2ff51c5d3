// The length an MP4 track's sample table and edit list give: the table's
// count less the edit's start where the one edit reaches the table's end
// within the rounding of the movie's time scale; none where the track is
// timed otherwise or its edits cut it.
#include "formats/av_container_facts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace tarnwick {
namespace {

struct TimingCase {
  const char* name;
  Mp4TrackTiming timing;
  int rate;
  std::optional<std::uint64_t> length;
};
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

Mp4TrackTiming Timing(std::uint32_t movie, std::uint32_t media, std::uint64_t table,
                      std::vector<Mp4TrackTiming::Edit> edits) {
  Mp4TrackTiming t;
  t.movieScale = movie;
  t.mediaScale = media;
  t.tableDuration = table;
  t.edits = std::move(edits);
  return t;
}

class Mp4Length : public ::testing::TestWithParam<TimingCase> {};

TEST_P(Mp4Length, ComesFromTheSampleTable) {
  EXPECT_EQ(GetParam().timing.ExactLength(GetParam().rate), GetParam().length);
}

const TimingCase kTimingCases[] = {
    {"NoEditList", Timing(1000, 44100, 90112, {}), 44100, 90112},
    // 88213 samples after 1024 of priming, the edit rounded to 2000 ms.
    {"EditRoundedDown", Timing(1000, 44100, 89237, {{2000, 1024}}), 44100, 88213},
    // One frame of 1024 at 96 kHz: 11 ms, more than the table holds.
    {"EditRoundedUp", Timing(1000, 96000, 2048, {{11, 1024}}), 96000, 1024},
    {"EditInTheMediasOwnScale", Timing(44100, 44100, 89237, {{88213, 1024}}), 44100, 88213},
    {"EditClaimingFarMore", Timing(1000, 44100, 2048, {{UINT64_MAX, 1024}}), 44100, 1024},
    {"EditEndingTheAudioEarly", Timing(1000, 44100, 89237, {{1000, 1024}}), 44100, std::nullopt},
    {"EmptyEditFirst", Timing(1000, 44100, 89237, {{10, -1}, {2000, 1024}}), 44100, std::nullopt},
    {"StartPastTheTable", Timing(1000, 44100, 1000, {{10, 1024}}), 44100, std::nullopt},
    {"MediaInAnotherScale", Timing(1000, 22050, 44100, {}), 44100, std::nullopt},
    {"NoTable", Timing(1000, 44100, 0, {}), 44100, std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Tracks, Mp4Length, ::testing::ValuesIn(kTimingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick
