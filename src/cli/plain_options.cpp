/*
 * Turns a command-line option and its value into pairs of stored option name and text.
 * FindPlainOption finds a row of the PlainOptions table, and that row's resolver checks the value
 * and appends pairs to the settings passed in. The options that depend on --to share one path: a
 * table of fields is searched for the target format, the text is parsed, mapped or scaled, and the
 * result is tested against the stored option's allowed values. The remaining resolvers append
 * their pairs directly.
 */
#include "cli/plain_options.h"

#include <cstdint>
#include <filesystem>

#include "engine/format_registry.h"
#include "options/allowed_values.h"
#include "options/stored_options.h"

namespace tarnwick {
namespace {

// What a per-target plain option sets for one target: the stored option,
// the Auto flag that must be off for it to count (null: none), and how the
// number given becomes the stored one.
struct TargetField {
  AudioFormat format;
  const char* autoFlag;
  const char* stored;
  // Must be positive, because the overflow test divides by it. It has no effect on a field with
  // `map`.
  std::int32_t unit;  // stored value = given value * unit
  // Maps the number given onto the stored one where it is no multiple
  // (channels as an MP3 mode, an Ogg quality as a bit rate); -1: no value.
  std::int32_t (*map)(std::int32_t);
  const char* takes;  // what the option takes when `map` is set
};

// LAME's modes: one channel is mono (3), two joint stereo (1).
std::int32_t Mp3Mode(std::int32_t channels) {
  // Any other count gives -1, which ResolveTargetField turns into its error message.
  return channels == 1 ? 3 : channels == 2 ? 1 : -1;
}

// An Ogg quality 0..10 as the nominal bit rate in bit/s, the rates the
// Vorbis encoder's quality steps aim at.
std::int32_t OggQualityRate(std::int32_t quality) {
  // Indexed by the quality, so 5 gives 160 * 1000 = 160000. The range test below has to match the
  // length of this table.
  constexpr std::int32_t kKbps[] = {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 480};
  return quality >= 0 && quality <= 10 ? kKbps[quality] * 1000 : -1;
}

// `unit` hides a difference in storage: 192 is stored as 192000 for Ogg Vorbis but as 192 for MP3
// and Opus.
const TargetField kBitRate[] = {
    {FMT_MP3, "AutoDestMP3EncodingParam", "MP3BitRate", 1, nullptr, nullptr},
    {FMT_OGG, "AutoDestOGGEncodingParam", "OGGBitRate", 1000, nullptr, nullptr},
    {FMT_OPUS, "AutoDestOpusEncodingParam", "OpusBitRate", 1, nullptr, nullptr},
};
// Writes the same stored option as the Ogg row of kBitRate, so --quality and --bitrate each append
// a pair for it.
const TargetField kQuality[] = {
    {FMT_OGG, "AutoDestOGGEncodingParam", "OGGBitRate", 1, OggQualityRate,
     "a quality from 0 to 10"},
};
const TargetField kRate[] = {
    {FMT_MP3, "AutoDestMP3EncodingParam", "MP3SampleRate", 1, nullptr, nullptr},
    {FMT_OGG, "AutoDestOGGEncodingParam", "OGGSampleRate", 1, nullptr, nullptr},
    {FMT_WAV, "AutoDestWAVEncodingParam", "WAVSampleRate", 1, nullptr, nullptr},
    {FMT_FLAC, "AutoDestFLACEncodingParam", "FLACSampleRate", 1, nullptr, nullptr},
};
// MP3 stores a mode instead of a count, so its row needs both a map and its own wording for the
// error message.
const TargetField kChannels[] = {
    {FMT_MP3, "AutoDestMP3EncodingParam", "MP3ChannelMode", 1, Mp3Mode, "1 or 2"},
    {FMT_OGG, "AutoDestOGGEncodingParam", "OGGChannels", 1, nullptr, nullptr},
    {FMT_WAV, "AutoDestWAVEncodingParam", "WAVChannelNum", 1, nullptr, nullptr},
    {FMT_OPUS, "AutoDestOpusEncodingParam", "OpusChannels", 1, nullptr, nullptr},
    {FMT_FLAC, "AutoDestFLACEncodingParam", "FLACChannels", 1, nullptr, nullptr},
};
// A null flag, as in the FLAC row, means that only the value itself is appended.
const TargetField kBits[] = {
    {FMT_WAV, "AutoDestWAVEncodingParam", "WAVBitsPerSample", 1, nullptr, nullptr},
    {FMT_FLAC, nullptr, "FLACBitsPerSample", 1, nullptr, nullptr},
};
const TargetField kCompression[] = {
    {FMT_FLAC, nullptr, "FLACCompressionLevel", 1, nullptr, nullptr},
};

const char* Title(AudioFormat format) {
  // The fallback still reads as a sentence in the messages: "these targets".
  const FormatRow* row = FormatOf(format);
  return row ? row->title : "these";
}

// A whole number of at most 9 digits; with `kilo`, a "k" after it (and a
// decimal fraction before the "k") multiplies by `kilo`.
bool ParseAmount(const std::string& text, std::int32_t kilo, std::int32_t& out) {
  std::size_t i = 0;
  std::int64_t whole = 0, fraction = 0, scale = 1;
  // Nine digits fit an int32 without a check. A tenth digit stops the loop before the end of the
  // text, and the tests below then refuse it.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && i < 9; ++i)
    whole = whole * 10 + (text[i] - '0');
  // Refuses empty text, a sign, and a fraction without a whole part such as ".5k".
  if (i == 0) return false;
  // A number without a suffix is taken as it stands: 44100 stays 44100 even when `kilo` is 1000.
  if (i == text.size()) {
    out = static_cast<std::int32_t>(whole);
    return true;
  }
  if (!kilo) return false;
  if (text[i] == '.') {
    // Reads at most six decimals, which keeps the products below well within 64 bits. A seventh
    // digit is left over and fails the suffix test.
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9' && scale < 1000000; ++i) {
      fraction = fraction * 10 + (text[i] - '0');
      scale *= 10;
    }
  }
  // The suffix must be the last character. The length is compared first, so text[i] is not read
  // past the end.
  if (i + 1 != text.size() || (text[i] != 'k' && text[i] != 'K')) return false;
  // For 44.1k with `kilo` 1000: 44 * 1000 + 1 * 1000 / 10 = 44100.
  const std::int64_t value = whole * kilo + fraction * kilo / scale;
  // Refuses a fraction that does not come out whole instead of rounding it: 44.1005k would be
  // 44100.5. With `kilo` 1, 192.5k fails the same way.
  if (fraction * kilo % scale != 0 || value > INT32_MAX) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

// Sets a per-target option from `fields`, the value read with `kilo`.
bool ResolveTargetField(const char* option, const TargetField* begin, const TargetField* end,
                        std::int32_t kilo, const char* unitWord, const std::string& value,
                        std::optional<AudioFormat> target, StoredSettings& settings,
                        std::string& error) {
  std::string titles;
  for (const TargetField* f = begin; f != end; ++f) {
    // Joins the names as a sentence would: "A and B" for two rows, "A, B and C" for three.
    if (f != begin) titles += f + 1 == end ? " and " : ", ";
    titles += Title(f->format);
  }
  if (!target) {
    error = std::string(option) + " needs --to: it sets an option of " + titles + " targets";
    return false;
  }
  // The first row of the target's format wins, so a table should list a format once.
  const TargetField* field = begin;
  while (field != end && field->format != *target) ++field;
  if (field == end) {
    error = std::string(option) + " applies to " + titles + " targets, not " + Title(*target);
    return false;
  }
  const StoredOption* stored = FindStoredOption(field->stored);
  std::int32_t given = 0;
  const bool read = ParseAmount(value, kilo, given);
  // Stays -1 when the text could not be read, so bad text, a refused mapping and an overflow all
  // end in the same message.
  std::int32_t number = -1;
  if (read) {
    // Divides before multiplying so that the product cannot overflow: with a unit of 1000, 2147483
    // passes and 2147484 gives -1.
    number = field->map ? field->map(given)
                        : (given <= INT32_MAX / field->unit ? given * field->unit : -1);
  }
  // The allowed values are tested against the number to be stored, after mapping or scaling, not
  // against the number typed.
  if (!stored || !read || number < 0 || !stored->allowed.Contains(number)) {
    const std::string takes =
        field->takes ? std::string(field->takes) : stored->allowed.Describe(field->unit);
    error = std::string(option) + " for " + Title(*target) + " targets takes " + takes +
            (unitWord ? std::string(" (") + unitWord + ")" : std::string()) + ", not \"" + value +
            "\"";
    return false;
  }
  // Nothing is appended before this point, so a refused value leaves the settings untouched. The
  // flag is turned off along with the value, since the value does not count while it is on.
  if (field->autoFlag) settings.emplace_back(field->autoFlag, "0");
  settings.emplace_back(field->stored, std::to_string(number));
  return true;
}

// PlainOption::resolve is a bare function pointer and cannot carry a table, so each option gets
// its own function with the table and wording built in. `fields` has to be a real array for
// std::begin and std::end.
#define TARGET_OPTION(fn, option, fields, kilo, unitWord)                                    \
  bool fn(const std::string& value, std::optional<AudioFormat> target, StoredSettings& s,  \
          std::string& error) {                                                             \
    return ResolveTargetField(option, std::begin(fields), std::end(fields), kilo, unitWord, \
                              value, target, s, error);                                     \
  }
// A `kilo` of 1 accepts the "k" without changing the number, so 192k and 192 are the same bit
// rate. Rate multiplies by 1000, and 0 refuses the suffix.
TARGET_OPTION(BitRate, "--bitrate", kBitRate, 1, "kbps")
TARGET_OPTION(Quality, "--quality", kQuality, 0, nullptr)
TARGET_OPTION(Rate, "--rate", kRate, 1000, "Hz")
TARGET_OPTION(Channels, "--channels", kChannels, 0, nullptr)
TARGET_OPTION(Bits, "--bits", kBits, 0, nullptr)
TARGET_OPTION(Compression, "--compression", kCompression, 0, nullptr)
#undef TARGET_OPTION

bool OutputDir(const std::string& value, std::optional<AudioFormat>, StoredSettings& s,
               std::string& error) {
  if (value.empty()) {
    error = "--output-dir needs a folder";
    return false;
  }
  // Stored as an absolute path: a saved relative one would move with the
  // folder the next run starts in.
  std::error_code ec;
  // With the error code this reports failure without throwing, and the folder is then stored as
  // typed. lexically_normal folds "." and ".." by text alone, without following links on disk.
  const std::filesystem::path absolute = std::filesystem::absolute(value, ec);
  s.emplace_back("DestOutputFolderOpt", std::to_string(DEST_SPECIFIED_FOLDER));
  s.emplace_back("DestSpecifiedFolder", ec ? value : absolute.lexically_normal().string());
  return true;
}

// The three options for an existing target differ only in `choice` and append to the same stored
// option.
bool TargetExists(std::int32_t choice, StoredSettings& s) {
  s.emplace_back("TargetExistsOpt", std::to_string(choice));
  return true;
}
bool Overwrite(const std::string&, std::optional<AudioFormat>, StoredSettings& s, std::string&) {
  return TargetExists(TARGET_OVERWRITE, s);
}
bool SkipExisting(const std::string&, std::optional<AudioFormat>, StoredSettings& s,
                  std::string&) {
  return TargetExists(TARGET_SKIP, s);
}
bool Rename(const std::string&, std::optional<AudioFormat>, StoredSettings& s, std::string&) {
  return TargetExists(TARGET_AUTO_RENAME, s);
}

// The pattern is passed on as typed; this resolver does not return false.
bool Name(const std::string& value, std::optional<AudioFormat>, StoredSettings& s, std::string&) {
  s.emplace_back("OutputNamePattern", value);
  return true;
}

bool Loudness(const std::string& value, std::optional<AudioFormat>, StoredSettings& s,
              std::string& error) {
  const std::size_t eq = value.find('=');
  // Without "=", `eq` is npos and substr takes the whole value.
  const std::string word = value.substr(0, eq);
  // These two words take no "=", so "off=1" goes on to the error below.
  if (eq == std::string::npos && (word == "off" || word == "tags")) {
    s.emplace_back("Loudness", std::to_string(word == "off" ? kLoudnessOff : kLoudnessTags));
    return true;
  }
  if (word != "normalise" && word != "normalize") {
    error = "--loudness takes off, tags or normalise[=LUFS], not \"" + value + "\"";
    return false;
  }
  s.emplace_back("Loudness", std::to_string(kLoudnessNormalise));
  // With no figure given, only the mode is appended and LoudnessTarget gets no pair.
  if (eq == std::string::npos) return true;
  const StoredOption* target = FindStoredOption("LoudnessTarget");
  const std::string lufs = value.substr(eq + 1);
  // Held in 64 bits so that the range is tested before the cast to 32 bits. "normalise=-16" ends
  // as the pairs Loudness and LoudnessTarget "-16" if the table allows -16.
  std::int64_t number = 0;
  if (!target || !ParseWholeNumber(lufs, number) || number < INT32_MIN || number > 0 ||
      !target->allowed.Contains(static_cast<std::int32_t>(number))) {
    error = "--loudness normalise takes " + (target ? target->allowed.Describe() : std::string()) +
            " (LUFS), not \"" + lufs + "\"";
    return false;
  }
  s.emplace_back("LoudnessTarget", std::to_string(number));
  return true;
}

// Sets only the album flag; the loudness mode has to come from --loudness or another setting.
bool Album(const std::string&, std::optional<AudioFormat>, StoredSettings& s, std::string&) {
  s.emplace_back("LoudnessAlbum", "1");
  return true;
}

}  // namespace

const std::vector<PlainOption>& PlainOptions() {
  // Built on the first call and kept until the program ends, so pointers into it from
  // FindPlainOption stay valid.
  static const std::vector<PlainOption> options = {
      {"--output-dir", "-o", "DIR", OutputDir,
       "write the new files into DIR (DestOutputFolderOpt=399,\nDestSpecifiedFolder=DIR)"},
      {"--bitrate", "-b", "RATE", BitRate,
       "bit rate in kbps (192 or 192k) of MP3, Ogg Vorbis and Ogg\nOpus targets (MP3BitRate, "
       "OGGBitRate, OpusBitRate)"},
      {"--quality", "-q", "Q", Quality,
       "Ogg Vorbis quality 0 to 10, set as its nominal bit rate\n(OGGBitRate: 0 is 64 kbps, 5 160, 10 480)"},
      {"--rate", nullptr, "HZ", Rate,
       "sample rate (44100 or 44.1k) of MP3, Ogg Vorbis, WAV and\nFLAC targets"},
      {"--channels", nullptr, "N", Channels, "1 or 2 channels"},
      {"--bits", nullptr, "N", Bits,
       "bits per sample of WAV (8, 16, 24, 32) and FLAC (16, 24)\ntargets"},
      {"--compression", nullptr, "N", Compression, "FLAC compression level 0 to 8"},
      {"--overwrite", nullptr, nullptr, Overwrite,
       "replace a target that exists (TargetExistsOpt=22)"},
      {"--skip-existing", nullptr, nullptr, SkipExisting,
       "skip a file whose target exists (TargetExistsOpt=33)"},
      {"--rename", nullptr, nullptr, Rename,
       "number the new file's name when its target exists\n(TargetExistsOpt=11)"},
      {"--name", nullptr, "PATTERN", Name,
       "name the targets from their tags, such as\n\"<artist>/<album>/<track> - <title>\" "
       "(OutputNamePattern)"},
      {"--loudness", nullptr, "MODE", Loudness,
       "off, tags (ReplayGain tags) or normalise[=LUFS] (Loudness,\nLoudnessTarget)"},
      {"--album", nullptr, nullptr, Album, "normalise each album with one gain (LoudnessAlbum=1)"},
  };
  return options;
}

const PlainOption* FindPlainOption(const std::string& arg) {
  for (const PlainOption& option : PlainOptions()) {
    // The null test comes first because a std::string must not be compared with a null pointer.
    // Names match in full, so "--bitrate=192" is not found here.
    if (arg == option.longName || (option.shortName && arg == option.shortName)) return &option;
  }
  return nullptr;
}

}  // namespace tarnwick
