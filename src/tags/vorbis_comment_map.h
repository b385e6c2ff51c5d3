// Vorbis comments to and from a TagSet, with the picture carried as a
// base64 FLAC picture block (METADATA_BLOCK_PICTURE).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tags/tag_set.h"
#include "tags/tag_texts.h"

namespace tarnwick {

using VorbisComment = std::pair<std::string, std::string>;  // key, UTF-8 value

// The longest picture value a tag takes: the base64 block of a picture at
// kPictureCap, with generous room for its type, MIME type and description.
inline constexpr std::size_t kLongestPictureComment = (kPictureCap + 64 * 1024) / 3 * 4 + 4;
// The longest "KEY=value" comment worth reading from a file; a tag drops
// anything longer, so readers may pass over it unread.
inline constexpr std::size_t kLongestUsefulComment = kLongestPictureComment + 64;

// "KEY=value" comments (UTF-8) as a tag set, keys and values unchanged. A
// METADATA_BLOCK_PICTURE comment becomes the set's picture when it is well
// formed and within kPictureCap; a longer comment is not decoded at all.
TagSet TagSetFromComments(const std::vector<std::string>& comments);

// The seven texts of a set: for each key the last value, as GetTags reads
// comments.
TagTexts SevenTexts(const TagSet& tags);

// The comments of a set beyond `seven`: every value of every field in order,
// except the value SevenTexts took for each of the seven keys, then the
// picture as METADATA_BLOCK_PICTURE.
std::vector<VorbisComment> FurtherComments(const TagSet& tags);
// The same without the picture, for a format that keeps it in a block of
// its own.
std::vector<VorbisComment> FurtherTextComments(const TagSet& tags);

// The FLAC picture block of a picture, and its parse. The parse refuses a
// block whose lengths do not fit it or whose image exceeds kPictureCap.
std::string BuildPictureBlock(const TagPicture& picture);
std::optional<TagPicture> ParsePictureBlock(std::string_view block);

std::string EncodeBase64(std::string_view bytes);
// Standard alphabet with '=' padding; white space and anything else invalid
// refuse the text.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace tarnwick
