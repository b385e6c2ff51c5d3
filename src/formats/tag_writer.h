// The tag forms of targets that are not written by their encoder: the MP3
// target's ID3v2 tag, which its writer puts before the first frame, and the
// WAV target's LIST/INFO chunk, which its writer appends after the audio.
// The Ogg Vorbis target gets its comments from its writer before the stream
// starts (COggWriter::AddComment).
#pragma once

#include <string>

#include "tags/tag_set.h"

namespace tarnwick {

// The bytes of an ID3v2.4 tag (UTF-8 texts, one APIC frame for the
// picture, the tag library's padding) for the start of an MP3 file; empty
// when the set gives no frame.
std::string RenderMp3Id3v2Tag(const TagSet& tags);

// The body of a WAV target's LIST chunk: "INFO" and the fields the table
// gives an INFO id (UTF-8, zero-terminated, padded to even sizes); empty
// when the set has no such field.
std::string RenderWavInfoChunk(const TagSet& tags);

}  // namespace tarnwick
