// Reads an ID3v2 tag (versions 2.2, 2.3 and 2.4) into a TagSet. The frames
// are walked here, header by header, before the tag library sees any of
// them: a picture frame over the picture cap, a text frame over the text
// cap, compressed frames that could expand beyond it and everything past
// the kept total are skipped without being loaded; the rest is handed to
// the tag library as one small tag.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "tags/tag_set.h"

namespace tarnwick {

// The tag that starts at `offset` of `file` and lies within `limit` bytes.
// Null when there is no ID3v2 header there or the tag cannot be read.
std::optional<TagSet> ReadId3v2Tag(std::FILE* file, std::uint64_t offset, std::uint64_t limit);

// The tag at the start of the file at `path` (an MP3 file).
std::optional<TagSet> ReadId3v2Tag(const std::string& path);

}  // namespace tarnwick
