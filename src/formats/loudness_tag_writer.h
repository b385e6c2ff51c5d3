// Loudness tags written into a finished file with the tag library. A target
// format declares only how it keeps them (its registry row); the file's
// container is told by its first bytes, since the file being written has a
// temporary name.
#pragma once

#include <string>

#include "platform/status.h"
#include "tags/replay_gain.h"

namespace tarnwick {

enum class LoudnessTagStyle {
  kNone,           // the format keeps no loudness tags (WAV)
  kVorbisComment,  // REPLAYGAIN_* comments (Ogg Vorbis, FLAC)
  kId3v2Txxx,      // REPLAYGAIN_* as ID3v2 TXXX frames (MP3)
  kOpusR128,       // R128_TRACK_GAIN / R128_ALBUM_GAIN comments, Q7.8 (Ogg Opus)
};

// Sets the track values of `values`, and the album's when it holds them, in
// the file at `path`, replacing tags of those names; every other tag and
// the audio stay as they are. The file is changed in place: callers give
// a file no one else sees yet (a temporary one). kNone changes nothing.
Status WriteLoudnessTags(const std::string& path, LoudnessTagStyle style,
                         const LoudnessValues& values);

// Sets the values as above in a finished file that others may see, only
// where they fit the room the file keeps for tags (a FLAC file's padding, an
// MP3 file's ID3v2 padding): the tag's bytes are overwritten where they lie,
// the audio does not move and no copy is made. kNoRoom when they do not fit
// or the format keeps no such room: the file is untouched.
enum class InPlaceResult { kDone, kNoRoom, kFailed };
InPlaceResult WriteLoudnessTagsInPlace(const std::string& path, LoudnessTagStyle style,
                                       const LoudnessValues& values);

}  // namespace tarnwick
