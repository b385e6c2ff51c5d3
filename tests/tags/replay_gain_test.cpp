// The loudness tag texts: ReplayGain gains and peaks, Opus R128 gains.
#include <string>

#include <gtest/gtest.h>

#include "tags/replay_gain.h"

namespace tarnwick {
namespace {

TEST(ReplayGainTexts, GainsPeaksAndR128) {
  struct Case {
    double loudness;
    const char* gain;
    const char* r128;
  };
  const Case cases[] = {
      {-27.75, "9.75 dB", "1216"},    // quieter than -18: a positive gain
      {-14.48, "-3.52 dB", "-2181"},  // louder: a negative one
      {-18.001, "0.00 dB", "-1280"},   // rounds to zero: no "-0.00"
      {-23.0, "5.00 dB", "0"},
      {-200.0, "182.00 dB", "32767"},  // R128 held within 16 bits
      {150.0, "-168.00 dB", "-32768"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplayGainText(c.loudness), c.gain) << c.loudness;
    EXPECT_EQ(R128GainText(c.loudness), c.r128) << c.loudness;
  }
  EXPECT_EQ(ReplayPeakText(0.98854712), "0.988547");
  EXPECT_EQ(ReplayPeakText(1.2), "1.200000");
}

}  // namespace
}  // namespace tarnwick
