// The whole tag of a new file, beyond the seven texts and the ID3v1 record
// of tag_rules.h: every field of the source's richest tag and its picture
// (TAG_KEEP), or the stored tag (TAG_ADD). One function per target form.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/audio_format.h"
#include "options/conv_options.h"
#include "tags/id3v1.h"
#include "tags/tag_set.h"
#include "tags/tag_texts.h"
#include "tags/vorbis_comment_map.h"

namespace tarnwick {

class COggWriter;

// The comments of an Ogg Vorbis target: the seven texts first (SetComments),
// then every further field and the picture.
struct OggTargetTag {
  TagTexts seven;
  std::vector<VorbisComment> further;
};

// By OGGID3TagOpt. TAG_ADD: the seven texts of OGGID3Tag. TAG_KEEP: an Ogg
// source's comments `oggComments` (the picture, when over the cap, left
// out); an MP3 source's ID3v2 tag with its ID3v1 record `mp3Record` filling
// only the seven fields the tag lacks, or, without an ID3v2 tag, exactly
// the texts of the record; a WAV source's "id3 " and LIST/INFO chunks. Null
// for no comments.
std::optional<OggTargetTag> OggTargetTagOf(const ConvOptions& options,
                                           const std::string& sourcePath,
                                           AudioFormat sourceFormat,
                                           const std::vector<std::string>* oggComments,
                                           const Id3v1Record* mp3Record);

// Hands `tag` to `writer`, between its Configure and its Start.
void GiveOggTargetTag(COggWriter& writer, const OggTargetTag& tag);

// The ID3v2 tag of an MP3 target, by ID3TagOpt and WriteId3v2Tag: TAG_ADD
// the fields of ID3Tag, TAG_KEEP the source's whole tag (see SourceTagSet);
// null when WriteId3v2Tag is 0, for any other choice and for an empty tag.
std::optional<TagSet> Mp3TargetId3v2(const ConvOptions& options, const std::string& sourcePath,
                                     AudioFormat sourceFormat,
                                     const std::vector<std::string>* oggComments,
                                     const Id3v1Record* mp3Record);

// The ID3v1 record of an MP3 target, by ID3TagOpt: that of Mp3TargetTag
// (tag_rules.h), and with TAG_KEEP, for a source whose tag form holds no
// record (a WAV source's chunks, an MP3 source's ID3v2 tag alone), the
// record made from the seven texts of its whole tag. Null for no record.
std::optional<Id3v1Record> Mp3TargetId3v1(const ConvOptions& options,
                                          const std::string& sourcePath,
                                          AudioFormat sourceFormat, const TagTexts* oggTags,
                                          const std::vector<std::string>* oggComments,
                                          const Id3v1Record* mp3Record);

// The LIST/INFO tag of a WAV target. WAV has no tag choice of its own: the
// Ogg page's choice and stored tag (OGGID3TagOpt, OGGID3Tag) serve it, as
// they do the comments of the Ogg files the program makes.
std::optional<TagSet> WavTargetInfo(const ConvOptions& options, const std::string& sourcePath,
                                    AudioFormat sourceFormat,
                                    const std::vector<std::string>* oggComments,
                                    const Id3v1Record* mp3Record);

// The whole tag of a source: an Ogg source's comments `oggComments`; an MP3
// source's ID3v2 tag with its ID3v1 record `mp3Record` filling only the
// seven fields the tag lacks, or, without an ID3v2 tag, the texts of the
// record; a WAV source's "id3 " and LIST/INFO chunks. Null when it has none.
std::optional<TagSet> SourceTagSet(const std::string& sourcePath, AudioFormat sourceFormat,
                                   const std::vector<std::string>* oggComments,
                                   const Id3v1Record* mp3Record);

// The whole tag of the source file at `sourcePath` by SourceTagSet, its
// reader opened for the comments or the ID3v1 record alone (an MP3 file's
// frames are not counted). Null when it has none or cannot be read.
std::optional<TagSet> ReadSourceTagSet(const std::string& sourcePath, AudioFormat sourceFormat);

// The fields of seven tag texts: empty texts and a track whose leading
// integer is not above 0 left out, as SetComments leaves them out.
TagSet TagSetFromTexts(const TagTexts& texts);

}  // namespace tarnwick
