/*
 * Compares two option records field by field and forces out-of-range numbers back to usable ones.
 * Equality works through tuples of references, one per group of options, while the normalising
 * functions each handle a single value and are applied together to a whole record.
 */
#include "options/conv_options.h"

#include <tuple>

namespace tarnwick {
namespace {

// The tuple refers to the record's own members, so nothing is copied and the record must outlive
// it. A new option has to join one of these groups, or two records differing only in it compare
// equal. LastOptionsPage counts too, although it is not stored.
auto Fields(const ConvOptions& o) {
  return std::tie(o.Folder, o.AddFilesFolder, o.AutoDestMP3EncodingParam, o.MP3BitRate,
                  o.MP3SampleRate, o.MP3ChannelMode, o.AutoDestOGGEncodingParam, o.OGGBitRate,
                  o.OGGSampleRate, o.OGGChannels, o.AmplifyOGG, o.AmplifyOGGCoeff, o.OGGID3TagOpt,
                  o.OGGID3Tag, o.AutoDestWAVEncodingParam, o.WAVSampleRate, o.WAVChannelNum,
                  o.WAVBitsPerSample, o.DestOutputFolderOpt, o.DestSpecifiedFolder,
                  o.CreateDirs, o.TargetExistsOpt, o.ID3TagOpt, o.ID3Tag, o.AmplifyMP3,
                  o.AmplifyMP3Coeff, o.AmplifyWAV, o.AmplifyWAVCoeff, o.LastOptionsPage,
                  o.BrowseOutputFolder, o.SimultaneousConversions, o.WriteMp3InfoFrame,
                  o.WriteId3v2Tag, o.ConvertAllPairs, o.MixSurroundDown, o.OutputNamePattern);
}

auto FlacFields(const ConvOptions& o) {
  return std::tie(o.FLACCompressionLevel, o.FLACBitsPerSample, o.AutoDestFLACEncodingParam,
                  o.FLACSampleRate, o.FLACChannels, o.AmplifyFLAC, o.AmplifyFLACCoeff,
                  o.FLACID3TagOpt, o.FLACID3Tag, o.FLACVerify);
}

auto OpusFields(const ConvOptions& o) {
  return std::tie(o.AutoDestOpusEncodingParam, o.OpusBitRate, o.OpusBitRateMode, o.OpusChannels,
                  o.OpusTagOpt, o.OpusTag, o.AmplifyOpus, o.AmplifyOpusCoeff);
}

auto LoudnessFields(const ConvOptions& o) {
  return std::tie(o.Loudness, o.LoudnessTarget, o.LoudnessAlbum);
}

}  // namespace

bool ConvOptions::operator==(const ConvOptions& other) const {
  return Fields(*this) == Fields(other) && FlacFields(*this) == FlacFields(other) &&
         OpusFields(*this) == OpusFields(other) && LoudnessFields(*this) == LoudnessFields(other);
}

// A mode outside the three falls back to joint stereo, so 2 becomes 1.
std::int32_t NormaliseMp3ChannelMode(std::int32_t mode) {
  return (mode == 0 || mode == 1 || mode == 3) ? mode : 1;
}

// Clamps to the nearer limit instead of falling back to a default: 5 gives 10 and 4000 gives 3000.
std::int32_t NormaliseAmplifyCoeff(std::int32_t coeff) {
  return coeff < 10 ? 10 : (coeff > 3000 ? 3000 : coeff);
}

std::int32_t NormaliseChannelCount(std::int32_t channels) {
  return (channels == 1 || channels == 2) ? channels : 2;
}

std::int32_t NormaliseSimultaneousConversions(std::int32_t jobs) {
  return jobs < 0 ? 0 : (jobs > kMaxSimultaneousConversions ? kMaxSimultaneousConversions : jobs);
}

// The rules are independent, so their order does not matter, and a second pass changes nothing.
// Fields without a rule here, such as sample rates and bit rates, keep whatever value they hold.
void NormaliseOptions(ConvOptions& o) {
  o.MP3ChannelMode = NormaliseMp3ChannelMode(o.MP3ChannelMode);
  o.AmplifyMP3Coeff = NormaliseAmplifyCoeff(o.AmplifyMP3Coeff);
  o.AmplifyWAVCoeff = NormaliseAmplifyCoeff(o.AmplifyWAVCoeff);
  o.AmplifyOGGCoeff = NormaliseAmplifyCoeff(o.AmplifyOGGCoeff);
  o.WAVChannelNum = NormaliseChannelCount(o.WAVChannelNum);
  o.OGGChannels = NormaliseChannelCount(o.OGGChannels);
  o.SimultaneousConversions = NormaliseSimultaneousConversions(o.SimultaneousConversions);
  o.AmplifyFLACCoeff = NormaliseAmplifyCoeff(o.AmplifyFLACCoeff);
  o.FLACChannels = NormaliseChannelCount(o.FLACChannels);
  o.AmplifyOpusCoeff = NormaliseAmplifyCoeff(o.AmplifyOpusCoeff);
  o.OpusChannels = NormaliseChannelCount(o.OpusChannels);
}

}  // namespace tarnwick
