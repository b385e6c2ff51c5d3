/*
 * Ties each stored option's name to its ConvOptions field and allowed values, and converts the
 * field to text and back by switching on the option's kind. Two readers share the table but differ
 * in strictness: the one for the options file replaces a value outside the allowed ones so that
 * loading can go on, while the one for user input refuses it and changes nothing. Rows are built
 * through small helpers, which set the one member pointer that matches the kind and leave the
 * others null; the switches depend on that and do not check it.
 */
#include "options/stored_options.h"

#include "options/tag_record_text.h"
#include "platform/quoted_text.h"
#include "platform/text.h"

namespace tarnwick {
namespace {

// The initialiser is positional, so its order must follow the members of StoredOption. Leaving
// `intoRange` out means that a bad stored number falls back to the option's default.
constexpr StoredOption Number(const char* name, std::int32_t ConvOptions::*field,
                              AllowedValues allowed,
                              std::int32_t (*intoRange)(std::int32_t) = nullptr) {
  return {name, StoredKind::Number, field, nullptr, nullptr, allowed, intoRange, nullptr};
}
// A flag is a number restricted to kFlagValues. It has no `intoRange`, so a stored value outside
// that set returns to the default instead of being read as "on".
constexpr StoredOption Flag(const char* name, std::int32_t ConvOptions::*field) {
  return Number(name, field, AllowedValues::OneOf(kFlagValues));
}
// The Between(0, 0) is only a filler, since `allowed` is consulted for numbers alone; the same
// holds for Tag.
constexpr StoredOption Text(const char* name, std::string ConvOptions::*field,
                            std::string (*checkText)(const std::string&) = nullptr) {
  return {name,    StoredKind::Text, nullptr, field, nullptr, AllowedValues::Between(0, 0),
          nullptr, checkText};
}
constexpr StoredOption Tag(const char* name, TagFields ConvOptions::*field) {
  return {name,    StoredKind::Tag, nullptr, nullptr, field, AllowedValues::Between(0, 0),
          nullptr, nullptr};
}

// One range for the amplify coefficients of all five formats, so their limits cannot drift apart.
constexpr AllowedValues kCoeffs = AllowedValues::Between(kMinAmplifyCoeff, kMaxAmplifyCoeff);

// Load and save use this order. Folder comes first and is saved on its own.
const StoredOption kStoredOptions[] = {
    Text("Folder", &ConvOptions::Folder),
    Number("DestOutputFolderOpt", &ConvOptions::DestOutputFolderOpt,
           AllowedValues::OneOf(kDestChoices)),
    Text("DestSpecifiedFolder", &ConvOptions::DestSpecifiedFolder),
    Flag("CreateDirs", &ConvOptions::CreateDirs),
    Flag("BrowseOutputFolder", &ConvOptions::BrowseOutputFolder),
    Number("TargetExistsOpt", &ConvOptions::TargetExistsOpt,
           AllowedValues::OneOf(kTargetExistsChoices)),
    Flag("AutoDestMP3EncodingParam", &ConvOptions::AutoDestMP3EncodingParam),
    Number("MP3BitRate", &ConvOptions::MP3BitRate, AllowedValues::OneOf(kMp3BitRates)),
    Number("MP3SampleRate", &ConvOptions::MP3SampleRate, AllowedValues::OneOf(kMp3SampleRates)),
    Number("MP3ChannelMode", &ConvOptions::MP3ChannelMode, AllowedValues::OneOf(kMp3ChannelModes),
           NormaliseMp3ChannelMode),
    Number("ID3TagOpt", &ConvOptions::ID3TagOpt, AllowedValues::OneOf(kTagChoices)),
    Tag("ID3Tag", &ConvOptions::ID3Tag),
    Flag("AmplifyMP3", &ConvOptions::AmplifyMP3),
    Number("AmplifyMP3Coeff", &ConvOptions::AmplifyMP3Coeff, kCoeffs, NormaliseAmplifyCoeff),
    Flag("AutoDestWAVEncodingParam", &ConvOptions::AutoDestWAVEncodingParam),
    Number("WAVBitsPerSample", &ConvOptions::WAVBitsPerSample,
           AllowedValues::OneOf(kWavBitsPerSample)),
    Number("WAVSampleRate", &ConvOptions::WAVSampleRate, AllowedValues::OneOf(kWavSampleRates)),
    Number("WAVChannelNum", &ConvOptions::WAVChannelNum, AllowedValues::OneOf(kChannelCounts),
           NormaliseChannelCount),
    Flag("AmplifyWAV", &ConvOptions::AmplifyWAV),
    Number("AmplifyWAVCoeff", &ConvOptions::AmplifyWAVCoeff, kCoeffs, NormaliseAmplifyCoeff),
    Flag("AutoDestOGGEncodingParam", &ConvOptions::AutoDestOGGEncodingParam),
    Number("OGGBitRate", &ConvOptions::OGGBitRate, AllowedValues::OneOf(kOggBitRatesKbps, 1000)),
    Number("OGGSampleRate", &ConvOptions::OGGSampleRate, AllowedValues::OneOf(kOggSampleRates)),
    Number("OGGChannels", &ConvOptions::OGGChannels, AllowedValues::OneOf(kChannelCounts),
           NormaliseChannelCount),
    Number("OGGID3TagOpt", &ConvOptions::OGGID3TagOpt, AllowedValues::OneOf(kTagChoices)),
    Tag("OGGID3Tag", &ConvOptions::OGGID3Tag),
    Flag("AmplifyOGG", &ConvOptions::AmplifyOGG),
    Number("AmplifyOGGCoeff", &ConvOptions::AmplifyOGGCoeff, kCoeffs, NormaliseAmplifyCoeff),
    Number("SimultaneousConversions", &ConvOptions::SimultaneousConversions,
           AllowedValues::Between(0, kMaxSimultaneousConversions),
           NormaliseSimultaneousConversions),
    Flag("WriteMp3InfoFrame", &ConvOptions::WriteMp3InfoFrame),
    Flag("WriteId3v2Tag", &ConvOptions::WriteId3v2Tag),
    Flag("ConvertAllPairs", &ConvOptions::ConvertAllPairs),
    Flag("MixSurroundDown", &ConvOptions::MixSurroundDown),
    Text("OutputNamePattern", &ConvOptions::OutputNamePattern),
    Text("AddFilesFolder", &ConvOptions::AddFilesFolder),
    Flag("AutoDestOpusEncodingParam", &ConvOptions::AutoDestOpusEncodingParam),
    Number("OpusBitRate", &ConvOptions::OpusBitRate,
           AllowedValues::Between(kMinOpusKbps, kMaxOpusKbps)),
    Number("OpusBitRateMode", &ConvOptions::OpusBitRateMode,
           AllowedValues::OneOf(kOpusBitRateModes)),
    Number("OpusChannels", &ConvOptions::OpusChannels, AllowedValues::OneOf(kChannelCounts),
           NormaliseChannelCount),
    Number("OpusTagOpt", &ConvOptions::OpusTagOpt, AllowedValues::OneOf(kTagChoices)),
    Tag("OpusTag", &ConvOptions::OpusTag),
    Flag("AmplifyOpus", &ConvOptions::AmplifyOpus),
    Number("AmplifyOpusCoeff", &ConvOptions::AmplifyOpusCoeff, kCoeffs, NormaliseAmplifyCoeff),
    Number("FLACCompressionLevel", &ConvOptions::FLACCompressionLevel,
           AllowedValues::Between(0, kMaxFlacCompressionLevel)),
    Number("FLACBitsPerSample", &ConvOptions::FLACBitsPerSample,
           AllowedValues::OneOf(kFlacBitsPerSample)),
    Flag("AutoDestFLACEncodingParam", &ConvOptions::AutoDestFLACEncodingParam),
    Number("FLACSampleRate", &ConvOptions::FLACSampleRate, AllowedValues::OneOf(kWavSampleRates)),
    Number("FLACChannels", &ConvOptions::FLACChannels, AllowedValues::OneOf(kChannelCounts),
           NormaliseChannelCount),
    Flag("AmplifyFLAC", &ConvOptions::AmplifyFLAC),
    Number("AmplifyFLACCoeff", &ConvOptions::AmplifyFLACCoeff, kCoeffs, NormaliseAmplifyCoeff),
    Number("FLACID3TagOpt", &ConvOptions::FLACID3TagOpt, AllowedValues::OneOf(kTagChoices)),
    Tag("FLACID3Tag", &ConvOptions::FLACID3Tag),
    Flag("FLACVerify", &ConvOptions::FLACVerify),
    Number("Loudness", &ConvOptions::Loudness, AllowedValues::OneOf(kLoudnessChoices)),
    Number("LoudnessTarget", &ConvOptions::LoudnessTarget, AllowedValues::OneOf(kLoudnessTargets)),
    Flag("LoudnessAlbum", &ConvOptions::LoudnessAlbum),
};

// Why a text cannot be stored, or empty.
std::string TextProblem(const StoredOption& option, const std::string& text) {
  // Both the load and the user's setting of a text come through here, after any quoting is undone,
  // so the length counts the bytes of the text itself.
  if (text.find('\0') != std::string::npos)
    return std::string(option.name) + " cannot hold a NUL byte";
  // With the limit at 4096, a text of 4095 bytes passes and one of 4096 is refused.
  if (text.size() >= kStringValueLimit) {
    return std::string(option.name) + " holds at most " + std::to_string(kStringValueLimit - 1) +
           " bytes";
  }
  // Runs last, so a row's own check may rely on a text without NUL and within the limit.
  return option.checkText ? option.checkText(text) : std::string();
}

}  // namespace

// The table is static, so these pointers and the one from FindStoredOption stay valid for the
// whole run.
const StoredOption* StoredOptionsBegin() { return std::begin(kStoredOptions); }
const StoredOption* StoredOptionsEnd() { return std::end(kStoredOptions); }

// The first match wins and case is ignored, so two rows whose names differ only in case would hide
// the second one.
const StoredOption* FindStoredOption(std::string_view name) {
  for (const StoredOption& option : kStoredOptions) {
    if (EqualsIgnoreAsciiCase(option.name, name)) return &option;
  }
  return nullptr;
}

// `out` is written only on success. Blanks are not skipped, so " 5" and "5 " are both refused.
bool ParseWholeNumber(std::string_view text, std::int64_t& out) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  // Refuses the empty text as well as a sign with no digit after it.
  if (i >= text.size()) return false;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    if (value < (INT64_MAX - 9) / 10) value = value * 10 + (text[i] - '0');
  }
  out = negative ? -value : value;
  return true;
}

// Gives the text that ReadStoredValue takes back, in the form that belongs to the option's kind.
std::string StoredValueText(const StoredOption& option, const ConvOptions& o) {
  switch (option.kind) {
    case StoredKind::Number:
      return std::to_string(o.*option.number);
    case StoredKind::Text:
      return TextValueForm(o.*option.text);
    case StoredKind::Tag:
      return TagRecordText(o.*option.tag);
  }
  return std::string();
}

// Three outcomes: a value of the wrong form leaves the field alone, a well-formed one that is not
// allowed is replaced, and the rest is stored. `note` is not touched when the value is taken.
StoredRead ReadStoredValue(const StoredOption& option, std::string_view text, ConvOptions& o,
                           std::string& note) {
  const std::string name = option.name;
  const std::string given = name + "=" + ShownText(text);
  switch (option.kind) {
    case StoredKind::Number: {
      std::int64_t value = 0;
      if (!ParseWholeNumber(text, value)) {
        note = name + " needs a whole number, not \"" + ShownText(text) + "\"";
        return StoredRead::Skipped;
      }
      // The 64-bit range is tested before the cast. Otherwise 4294967424 would narrow to 128 and
      // could pass as an allowed value.
      if (value >= INT32_MIN && value <= INT32_MAX &&
          option.allowed.Contains(static_cast<std::int32_t>(value))) {
        o.*option.number = static_cast<std::int32_t>(value);
        return StoredRead::Taken;
      }
      // `intoRange` takes 32 bits, so the value is first brought to the nearest one that fits:
      // 5000000000 becomes 2147483647, where a plain cast would give 705032704.
      const std::int32_t clamped =
          value < INT32_MIN ? INT32_MIN
                            : (value > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(value));
      // The fallback is read from a freshly built ConvOptions, so it is the default and not
      // whatever `o` held before.
      o.*option.number =
          option.intoRange ? option.intoRange(clamped) : ConvOptions().*option.number;
      // Built after the assignment, because it names the value now in the field.
      note = given + " is not " + option.allowed.Describe() + "; using " +
             std::to_string(o.*option.number);
      return StoredRead::Replaced;
    }
    case StoredKind::Text: {
      std::string value, why;
      // Parsed into a local, so a text that cannot be read leaves the field as it was.
      if (!ParseTextValue(text, value, &why)) {
        note = name + ": " + why;
        return StoredRead::Skipped;
      }
      if (const std::string problem = TextProblem(option, value); !problem.empty()) {
        // The text was readable but may not be stored, so the field goes to its default, even if
        // `o` held another value from an earlier entry.
        o.*option.text = ConvOptions().*option.text;
        note = problem + "; using \"" + o.*option.text + "\"";
        return StoredRead::Replaced;
      }
      o.*option.text = std::move(value);
      return StoredRead::Taken;
    }
    case StoredKind::Tag: {
      std::string why;
      // The parser changes the record only on success, so the field can be handed over directly.
      // Tag fields that the text does not name keep what `o` held.
      if (!ParseTagRecordText(text, o.*option.tag, &why)) {
        note = name + ": " + why;
        return StoredRead::Skipped;
      }
      return StoredRead::Taken;
    }
  }
  return StoredRead::Skipped;
}

// Works like ReadStoredValue without its repairs: `intoRange` is not used and nothing is clamped,
// so the user hears which values are allowed instead of getting a different one silently.
bool SetStoredValue(const StoredOption& option, const std::string& value, ConvOptions& o,
                    std::string& error) {
  const std::string name = option.name;
  switch (option.kind) {
    case StoredKind::Number: {
      std::int64_t number = 0;
      if (!ParseWholeNumber(value, number)) {
        error = name + " needs a whole number, not \"" + ShownText(value) + "\"";
        return false;
      }
      // The range tests come first and short-circuit, so the cast sees only numbers that fit in 32
      // bits.
      if (number < INT32_MIN || number > INT32_MAX ||
          !option.allowed.Contains(static_cast<std::int32_t>(number))) {
        error = name + " takes " + option.allowed.Describe() + ", not \"" + ShownText(value) + "\"";
        return false;
      }
      o.*option.number = static_cast<std::int32_t>(number);
      return true;
    }
    case StoredKind::Text:
      // These are the checks the load applies, so a text that is too long is refused here with a
      // reason instead of being replaced by the default at the next start. The value is taken
      // literally: quotes in it are part of the text.
      if (const std::string problem = TextProblem(option, value); !problem.empty()) {
        error = problem;
        return false;
      }
      o.*option.text = value;
      return true;
    case StoredKind::Tag:
      error = name + " is a tag record and cannot be set as one value";
      return false;
  }
  return false;
}

}  // namespace tarnwick
