// The one table that names a field in each tag form: Vorbis comment name,
// ID3v2.4 frame, RIFF INFO chunk. It follows the names tag libraries and
// players share; a Vorbis name with no frame travels in ID3v2 as a TXXX
// frame under its own name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwick {

class TagSet;

struct TagFieldName {
  const char* vorbis;  // upper case
  const char* id3v2;   // four-character frame id, or nullptr
  const char* riff;    // four-character INFO id, or nullptr
};

extern const TagFieldName kTagFieldNames[];
extern const std::size_t kTagFieldNameCount;

// The Vorbis names of an ID3v2.4 frame id and of a RIFF INFO id; nullptr
// when the table has none.
const char* VorbisNameOfId3v2(std::string_view frameId);
const char* VorbisNameOfRiff(std::string_view infoId);
// The ID3v2.4 frame id / INFO id of a Vorbis name (any case); nullptr when
// the table has none.
const char* Id3v2FrameOf(std::string_view vorbisName);
const char* RiffIdOf(std::string_view vorbisName);

// ID3v2 comment frames that a description names, kept by players for their
// own use: the Vorbis name each travels under (ITUNNORM for "iTunNORM"),
// and back. Null for any other description: such a frame is no field here.
const char* VorbisNameOfCommentDescription(std::string_view description);
const char* CommentDescriptionOf(std::string_view vorbisName);

// True for the fields that say how a file was encoded: the encoder and its
// settings, under the names encoders and taggers give them (kEncodingFields).
// They describe the source's encoding and are not carried to a file another
// encoder makes. ENCODEDBY and ENCODED-BY name a person and are kept.
bool IsEncodingField(std::string_view vorbisName);

// True for the fields that state a file's loudness for players to level it:
// ReplayGain's (REPLAYGAIN_TRACK_GAIN ... REPLAYGAIN_REFERENCE_LOUDNESS),
// Opus's R128 gains and iTunes' Sound Check (ITUNNORM).
bool IsLoudnessField(std::string_view vorbisName);
// True for the ReplayGain fields alone (REPLAYGAIN_*), which an Opus file
// must not carry: its loudness is stated as R128_* gains.
bool IsReplayGainField(std::string_view vorbisName);

// The number and the total of "3/12" ("3" and "12"); a text without a
// slash is all number.
std::pair<std::string, std::string> SplitNumberPair(std::string_view text);

// Adds `value` to `tags` under `key`, splitting TRACKNUMBER and DISCNUMBER
// values of the form "n/total" into the number and TRACKTOTAL / DISCTOTAL
// (unless the set has a total already): the Vorbis form keeps them apart.
void AddSplittingTotals(TagSet& tags, std::string_view key, std::string_view value);

// The number text of a form that keeps number and total together: the
// TRACKNUMBER (DISCNUMBER) with "/TRACKTOTAL" when the set has a total and
// the number none.
std::string JoinedNumber(const TagSet& tags, std::string_view numberKey,
                         std::string_view totalKey);

// The Vorbis name of the picture comment.
inline constexpr char kPictureComment[] = "METADATA_BLOCK_PICTURE";

}  // namespace tarnwick
