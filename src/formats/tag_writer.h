// Gives a finished target file its tag, while it is still the hidden
// temporary file: one function per target form. The Ogg Vorbis target gets
// its comments from its writer before the stream starts (COggWriter::
// AddComment), so only MP3 and WAV targets are tagged here.
#pragma once

#include <string>

#include "tags/tag_set.h"

namespace tarnwick {

// Puts an ID3v2.4 tag (UTF-8 texts, one APIC frame for the picture) before
// the first audio frame of the MP3 file at `path`, leaving its frames and
// its ID3v1 record as they are. False when the file could not be rewritten.
bool WriteMp3Id3v2Tag(const std::string& path, const TagSet& tags);

// Appends a LIST/INFO chunk (the fields the table gives an INFO id, UTF-8,
// zero-terminated) after the last chunk of the WAV file at `path` and
// corrects the RIFF size. A set with no such field changes nothing; so does
// an RF64 file or one the chunk would take past 4 GiB. False when the file
// could not be written.
bool AppendWavInfoChunk(const std::string& path, const TagSet& tags);

}  // namespace tarnwick
