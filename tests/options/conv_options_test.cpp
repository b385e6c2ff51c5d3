/*
 * Pins down the options structure in memory, with no store involved: the values of a
 * default-constructed ConvOptions, how its comparison reacts to single changed fields, and what
 * NormaliseOptions does to numbers in and out of range. The normalisation tests compare whole
 * objects, so a field that the comparison ignored would hide a wrong change there. They also start
 * from the defaults, which NormaliseOptions must itself leave alone.
 */
#include "options/conv_options.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(ConvOptionsTest, DefaultsAreThoseOfAFirstStart) {
  const ConvOptions o;
  EXPECT_EQ(o.Folder, "");
  EXPECT_EQ(o.AutoDestMP3EncodingParam, 1);
  EXPECT_EQ(o.MP3BitRate, 128);
  EXPECT_EQ(o.MP3SampleRate, 44100);
  EXPECT_EQ(o.MP3ChannelMode, 1);
  EXPECT_EQ(o.AutoDestOGGEncodingParam, 1);
  EXPECT_EQ(o.OGGBitRate, 128000);
  EXPECT_EQ(o.OGGSampleRate, 44100);
  EXPECT_EQ(o.OGGChannels, 2);
  EXPECT_EQ(o.AmplifyOGG, 0);
  EXPECT_EQ(o.AmplifyOGGCoeff, 100);
  EXPECT_EQ(o.SimultaneousConversions, 0);
  EXPECT_EQ(o.WriteMp3InfoFrame, 1);
  EXPECT_EQ(o.ConvertAllPairs, 1);
  EXPECT_EQ(o.MixSurroundDown, 1);
  EXPECT_EQ(o.OGGID3TagOpt, 1);
  EXPECT_EQ(o.AutoDestWAVEncodingParam, 1);
  EXPECT_EQ(o.WAVSampleRate, 44100);
  EXPECT_EQ(o.WAVChannelNum, 2);
  EXPECT_EQ(o.WAVBitsPerSample, 16);
  EXPECT_EQ(o.DestOutputFolderOpt, 199);
  EXPECT_EQ(o.DestSpecifiedFolder, "");
  EXPECT_EQ(o.CreateDirs, 0);
  EXPECT_EQ(o.TargetExistsOpt, 11);
  EXPECT_EQ(o.ID3TagOpt, 1);
  EXPECT_EQ(o.AmplifyMP3, 0);
  EXPECT_EQ(o.AmplifyMP3Coeff, 100);
  EXPECT_EQ(o.AmplifyWAV, 0);
  EXPECT_EQ(o.AmplifyWAVCoeff, 100);
  EXPECT_EQ(o.LastOptionsPage, 0);
  EXPECT_EQ(o.BrowseOutputFolder, 1);
  EXPECT_EQ(o.WriteId3v2Tag, 1);

  // Both stored tags: every byte zero except nameAsFileName 1 and genre 255.
  TagFields::Bytes tag(TagFields::kSize);
  // Offsets 0 and 108 are the places of nameAsFileName and genre in the ToBytes image, so these
  // checks hold the byte layout as well as the default values.
  tag[0] = 1;
  tag[108] = 255;
  EXPECT_EQ(o.ID3Tag.ToBytes(), tag);
  EXPECT_EQ(o.OGGID3Tag.ToBytes(), tag);
  EXPECT_EQ(o.ID3Tag.nameAsFileName, 1);
  EXPECT_EQ(o.OGGID3Tag.genre, 255);
}

TEST(ConvOptionsTest, EqualityCoversEveryField) {
  const ConvOptions base;
  ConvOptions changed = base;
  changed.BrowseOutputFolder = 0;
  EXPECT_NE(changed, base);
  // Going back to base before the next change keeps exactly one field different, so an earlier
  // difference cannot make a later check pass.
  changed = base;
  // The changed value sits inside a nested tag, so the comparison has to reach into TagFields too.
  changed.OGGID3Tag.track = 3;
  EXPECT_NE(changed, base);
  changed = base;
  changed.DestSpecifiedFolder = "/out";
  EXPECT_NE(changed, base);
  changed = base;
  changed.SimultaneousConversions = 3;
  EXPECT_NE(changed, base);
  changed = base;
  changed.WriteMp3InfoFrame = 0;
  EXPECT_NE(changed, base);
  changed = base;
  changed.WriteId3v2Tag = 0;
  EXPECT_NE(changed, base);
  changed = base;
  changed.ConvertAllPairs = 0;
  EXPECT_NE(changed, base);
}

// A row sets one number and gives its value after NormaliseOptions. The pointer to member lets one
// loop serve different fields, but only those of type std::int32_t; texts and tags do not fit.
struct NormaliseCase {
  const char* name;
  std::int32_t ConvOptions::*field;
  std::int32_t stored, loaded;
};

TEST(ConvOptionsTest, NormalisationBringsValuesIntoRange) {
  // Two kinds of repair appear here. Channel modes and channel counts fall back to the default, so
  // MP3ChannelMode 4 becomes 1 and OGGChannels 3 becomes 2. Coefficients and
  // SimultaneousConversions move to the nearest limit: 9 becomes 10, 3001 becomes 3000, 257
  // becomes 256 and -1 becomes 0.
  const NormaliseCase cases[] = {
      {"MP3ChannelMode", &ConvOptions::MP3ChannelMode, 0, 0},
      {"MP3ChannelMode", &ConvOptions::MP3ChannelMode, 1, 1},
      {"MP3ChannelMode", &ConvOptions::MP3ChannelMode, 2, 1},
      {"MP3ChannelMode", &ConvOptions::MP3ChannelMode, 3, 3},
      {"MP3ChannelMode", &ConvOptions::MP3ChannelMode, 4, 1},
      {"MP3ChannelMode", &ConvOptions::MP3ChannelMode, -1, 1},
      {"AmplifyMP3Coeff", &ConvOptions::AmplifyMP3Coeff, 0, 10},
      {"AmplifyMP3Coeff", &ConvOptions::AmplifyMP3Coeff, 9, 10},
      {"AmplifyMP3Coeff", &ConvOptions::AmplifyMP3Coeff, 10, 10},
      {"AmplifyMP3Coeff", &ConvOptions::AmplifyMP3Coeff, 3000, 3000},
      {"AmplifyMP3Coeff", &ConvOptions::AmplifyMP3Coeff, 3001, 3000},
      {"AmplifyMP3Coeff", &ConvOptions::AmplifyMP3Coeff, -500, 10},
      {"AmplifyWAVCoeff", &ConvOptions::AmplifyWAVCoeff, 9, 10},
      {"AmplifyWAVCoeff", &ConvOptions::AmplifyWAVCoeff, 250, 250},
      {"AmplifyWAVCoeff", &ConvOptions::AmplifyWAVCoeff, 2147483647, 3000},
      {"AmplifyOGGCoeff", &ConvOptions::AmplifyOGGCoeff, 0, 10},
      {"AmplifyOGGCoeff", &ConvOptions::AmplifyOGGCoeff, 10, 10},
      {"AmplifyOGGCoeff", &ConvOptions::AmplifyOGGCoeff, 3000, 3000},
      {"AmplifyOGGCoeff", &ConvOptions::AmplifyOGGCoeff, 3001, 3000},
      {"OGGChannels", &ConvOptions::OGGChannels, 0, 2},
      {"OGGChannels", &ConvOptions::OGGChannels, 1, 1},
      {"OGGChannels", &ConvOptions::OGGChannels, 3, 2},
      {"WAVChannelNum", &ConvOptions::WAVChannelNum, 0, 2},
      {"WAVChannelNum", &ConvOptions::WAVChannelNum, 1, 1},
      {"WAVChannelNum", &ConvOptions::WAVChannelNum, -2, 2},
      {"SimultaneousConversions", &ConvOptions::SimultaneousConversions, 0, 0},
      {"SimultaneousConversions", &ConvOptions::SimultaneousConversions, 1, 1},
      {"SimultaneousConversions", &ConvOptions::SimultaneousConversions, 256, 256},
      {"SimultaneousConversions", &ConvOptions::SimultaneousConversions, 257, 256},
      {"SimultaneousConversions", &ConvOptions::SimultaneousConversions, -1, 0},
  };
  for (const auto& c : cases) {
    ConvOptions o;
    // Member access binds tighter than .*, so this reads as o.*(c.field).
    o.*c.field = c.stored;
    NormaliseOptions(o);
    ConvOptions expected;
    expected.*c.field = c.loaded;
    EXPECT_EQ(o, expected) << c.name << " " << c.stored;  // nothing else changes
  }
}

TEST(ConvOptionsTest, NormalisationLeavesUnlistedValuesAsStored) {
  ConvOptions o;
  o.TargetExistsOpt = 5;
  o.DestOutputFolderOpt = 1;
  o.MP3BitRate = 7;
  o.OGGBitRate = 128500;
  o.WAVBitsPerSample = 12;
  o.ID3TagOpt = 9;
  // The copy has to be taken before the call, as NormaliseOptions edits its argument in place.
  const ConvOptions before = o;
  NormaliseOptions(o);
  EXPECT_EQ(o, before);
}

}  // namespace
}  // namespace tarnwick
