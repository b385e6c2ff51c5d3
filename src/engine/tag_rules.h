// The rules that choose the tag of a new file: from the stored tag, from the
// source's own tag, or none. The pipelines call these before the writer starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/audio_reader.h"
#include "options/conv_options.h"
#include "tags/tag_fields.h"
#include "tags/tag_texts.h"

namespace tarnwick {

// The title made from a source path: the file-name part (after the last '/')
// without its last four characters (the extension with its dot; a longer
// extension a format is admitted by, such as ".opus", whole), cut to at
// most 31 bytes between characters. A name of four characters or fewer gives
// an empty title.
std::string TitleFromFileName(std::string_view path);

// The text of a zero-terminated TagFields area: its bytes up to the first
// zero, never beyond the area's `size` bytes.
std::string FieldText(const char* area, std::size_t size);
template <std::size_t N>
std::string FieldText(const char (&area)[N]) {
  return FieldText(area, N);
}

// The seven texts of a stored tag: the title from the file name of
// `sourcePath` when nameAsFileName is set, the genre's name ("" outside the
// table), and the track number in decimal when hasTrack is set, else "0".
TagTexts TagTextsFromFields(const TagFields& fields, const std::string& sourcePath);

// The ID3v1 record of an MP3 target (the source is Ogg Vorbis), by
// ID3TagOpt: TAG_ADD builds it from ID3Tag, TAG_KEEP from the source's
// comments `sourceTags` (a genre not in the table gives 255, no genre); any
// other value gives no tag.
std::optional<Id3v1Record> Mp3TargetTag(const ConvOptions& options, const std::string& sourcePath,
                                        const TagTexts& sourceTags);
// The same for any source: with TAG_KEEP the seven texts of a source whose
// tag is a comment list, else the source's ID3v1 record unchanged when it
// has one, else no tag.
std::optional<Id3v1Record> Mp3TargetTag(const ConvOptions& options, const std::string& sourcePath,
                                        const SourceTag& source);

// The seven comment texts of an Ogg Vorbis target, by OGGID3TagOpt: TAG_ADD
// gives the texts of OGGID3Tag; TAG_KEEP gives a comment-tagged source's
// seven texts unchanged, else the texts of its ID3v1 record when it has one,
// else nothing; any other value gives no comments. The richer tag of
// target_tagger.h builds on this rule.
std::optional<TagTexts> OggTargetComments(const ConvOptions& options,
                                          const std::string& sourcePath,
                                          const SourceTag& source);

}  // namespace tarnwick
