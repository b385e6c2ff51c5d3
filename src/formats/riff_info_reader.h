// Reads the tag of a WAV file: its LIST/INFO chunk and its "id3 " chunk
// (an ID3v2 tag), walking the chunks itself so that no chunk is loaded
// whole. INFO texts are taken as UTF-8 when they are valid UTF-8, else as
// ISO-8859-1.
#pragma once

#include <optional>
#include <string>

#include "tags/tag_set.h"

namespace tarnwick {

// Null when the file is not a RIFF WAVE file or carries neither chunk. The
// ID3v2 tag's fields come first; INFO fields fill only what it lacks.
std::optional<TagSet> ReadWavTag(const std::string& path);

}  // namespace tarnwick
