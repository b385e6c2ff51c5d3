// A container's tag as FFmpeg's demuxer reads it: the metadata of the file
// and of its audio stream, and the pictures of its attached-picture streams
// (MP4 covr, ASF WM/Picture, an APE tag's cover, ID3v2 APIC, Matroska
// image attachments).
#pragma once

#include "tags/tag_set.h"

struct AVFormatContext;

namespace tarnwick {

// The fields FFmpeg names (by its generic names, or a container's own names
// it passes on: APE, Matroska, ID3v2) under their Vorbis names, track and
// disc split from their totals; keys it does not name as a tag field
// (brands, encoder settings, statistics) are left out. The audio stream's
// metadata fills in fields the file's lacks. Each attached picture is
// offered to the set (its type from the ID3 type name FFmpeg gives, else a
// front cover), so the caps of TagSet apply.
TagSet TagSetOfAv(const AVFormatContext& context, int audioStream);

// The Vorbis name of FFmpeg's metadata key `key` (compared ignoring case);
// null for a key that is no tag field.
const char* VorbisNameOfAvKey(const char* key);

}  // namespace tarnwick
