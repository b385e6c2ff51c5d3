// Every user option, named after the stored value that holds it. Texts are
// UTF-8; integers are 32-bit signed; a flag is on when non-zero.
#pragma once

#include <cstdint>
#include <string>

#include "tags/tag_fields.h"

namespace tarnwick {

// Tag choices for ID3TagOpt and OGGID3TagOpt; any other value acts as TAG_NONE.
enum : std::int32_t { TAG_ADD = 0, TAG_KEEP = 1, TAG_NONE = 2 };
// DestOutputFolderOpt; any value other than 399 acts as 199.
enum : std::int32_t { DEST_SAME_AS_SOURCE = 199, DEST_SPECIFIED_FOLDER = 399 };
// TargetExistsOpt; any other value acts as TARGET_AUTO_RENAME.
enum : std::int32_t { TARGET_AUTO_RENAME = 11, TARGET_OVERWRITE = 22, TARGET_SKIP = 33 };

struct ConvOptions {
  std::string Folder;
  // The folder Add Files last added from, where its dialog opens next.
  std::string AddFilesFolder;
  std::int32_t AutoDestMP3EncodingParam = 1;
  std::int32_t MP3BitRate = 128;        // kbps
  std::int32_t MP3SampleRate = 44100;   // Hz
  std::int32_t MP3ChannelMode = 1;      // LAME numbering: 0 stereo, 1 joint, 3 mono
  std::int32_t AutoDestOGGEncodingParam = 1;
  std::int32_t OGGBitRate = 128000;     // bit/s
  std::int32_t OGGSampleRate = 44100;
  std::int32_t OGGChannels = 2;
  std::int32_t AmplifyOGG = 0;
  std::int32_t AmplifyOGGCoeff = 100;   // percent, 10..3000
  std::int32_t OGGID3TagOpt = TAG_KEEP;
  TagFields OGGID3Tag = TagFields::Default();
  std::int32_t AutoDestWAVEncodingParam = 1;
  std::int32_t WAVSampleRate = 44100;
  std::int32_t WAVChannelNum = 2;
  std::int32_t WAVBitsPerSample = 16;
  std::int32_t DestOutputFolderOpt = DEST_SAME_AS_SOURCE;
  std::string DestSpecifiedFolder;
  std::int32_t CreateDirs = 0;
  std::int32_t TargetExistsOpt = TARGET_AUTO_RENAME;
  std::int32_t ID3TagOpt = TAG_KEEP;
  TagFields ID3Tag = TagFields::Default();
  std::int32_t AmplifyMP3 = 0;
  std::int32_t AmplifyMP3Coeff = 100;
  std::int32_t AmplifyWAV = 0;
  std::int32_t AmplifyWAVCoeff = 100;
  std::int32_t LastOptionsPage = 0;     // not stored; lasts for one run
  std::int32_t BrowseOutputFolder = 1;
  // Rows converted at the same time: 0 as many as the machine has cores,
  // 1 one after another.
  std::int32_t SimultaneousConversions = 0;
  // Our MP3 targets start with a LAME info frame (length, delay, padding);
  // 0 writes the frames alone.
  std::int32_t WriteMp3InfoFrame = 1;
  std::int32_t WriteId3v2Tag = 1;       // MP3 targets also get an ID3v2.4 tag
  // WAV and MP3 sources convert to MP3 and WAV targets too; 0 skips those
  // pairs with the text that sends the user elsewhere.
  std::int32_t ConvertAllPairs = 1;
  // Sources of more than two channels are mixed down by channel position; 0
  // keeps them all in automatic WAV and Opus targets, else the first two.
  std::int32_t MixSurroundDown = 1;
  // The target's path below its folder from the source's tag, such as
  // "<artist>/<album>/<track> - <title>" (engine/name_pattern.h); empty:
  // the source's name.
  std::string OutputNamePattern;
  // FLAC targets: libFLAC's compression level 0..8; bits per sample 16 or
  // 24, 0 for the source's depth (up to 24; 16 from a lossy source); rate
  // and channels as the source (every channel of a surround source) unless
  // AutoDestFLACEncodingParam is 0, then FLACSampleRate and FLACChannels;
  // FLACVerify has the encoder decode what it wrote and compare.
  std::int32_t FLACCompressionLevel = 5;
  std::int32_t FLACBitsPerSample = 0;
  std::int32_t AutoDestFLACEncodingParam = 1;
  std::int32_t FLACSampleRate = 44100;
  std::int32_t FLACChannels = 2;
  std::int32_t AmplifyFLAC = 0;
  std::int32_t AmplifyFLACCoeff = 100;
  std::int32_t FLACID3TagOpt = TAG_KEEP;
  TagFields FLACID3Tag = TagFields::Default();
  std::int32_t FLACVerify = 0;
  // Opus targets: automatic bit rate (64 kbps per channel) and channels (the
  // source's), else OpusBitRate and OpusChannels; bit-rate management
  // kOpusVbr, kOpusConstrainedVbr or kOpusCbr; tag choice and stored tag as
  // the Ogg page's; volume.
  std::int32_t AutoDestOpusEncodingParam = 1;
  std::int32_t OpusBitRate = 128;       // kbps, 6..510
  std::int32_t OpusBitRateMode = 0;     // 0 VBR, 1 constrained VBR, 2 CBR
  std::int32_t OpusChannels = 2;
  std::int32_t OpusTagOpt = TAG_KEEP;
  TagFields OpusTag = TagFields::Default();
  std::int32_t AmplifyOpus = 0;
  std::int32_t AmplifyOpusCoeff = 100;  // percent, 10..3000
  // 0 off, 1 ReplayGain tags on every target that keeps them, 2 each row
  // (or, with LoudnessAlbum, each album) scaled to LoudnessTarget LUFS with
  // its true peak at most -1 dBTP, in place of the formats' volume settings.
  std::int32_t Loudness = 0;
  std::int32_t LoudnessTarget = -18;
  std::int32_t LoudnessAlbum = 0;

  bool operator==(const ConvOptions& other) const;
  bool operator!=(const ConvOptions& other) const { return !(*this == other); }
};

// The load-time rules: channel mode 0, 1 or 3 (else 1); coefficients within
// 10..3000; channel counts 1 or 2 (else 2). Each applies to one value, so the
// store can call them right after reading that value.
std::int32_t NormaliseMp3ChannelMode(std::int32_t mode);
std::int32_t NormaliseAmplifyCoeff(std::int32_t coeff);
std::int32_t NormaliseChannelCount(std::int32_t channels);
// 0..kMaxSimultaneousConversions; a negative value (a DWORD above 2^31) is 0.
inline constexpr std::int32_t kMaxSimultaneousConversions = 256;
std::int32_t NormaliseSimultaneousConversions(std::int32_t jobs);
// Applies all the rules above to a whole record.
void NormaliseOptions(ConvOptions& options);

}  // namespace tarnwick
