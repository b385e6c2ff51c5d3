// The whole tag of a new file, beyond the seven texts and the ID3v1 record
// of tag_rules.h: every field of the source's richest tag and its picture
// (TAG_KEEP), or the stored tag (TAG_ADD). One function per target form;
// the source's tag is read only where a rule keeps it. A kept tag leaves out
// the fields that say how the source was encoded (IsEncodingField); it
// leaves out the source's loudness fields when Loudness is on (the target's
// own values take their place, or the audio's level changed) and the
// ReplayGain ones in Opus targets; in the forms other than Vorbis comments a
// DESCRIPTION is the comment when the tag has no COMMENT, and a YEAR the
// date when it has no DATE.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/audio_format.h"
#include "engine/target_writer.h"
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

// By OGGID3TagOpt. TAG_ADD: the seven texts of OGGID3Tag. TAG_KEEP: the
// source's whole tag (the picture, when over the cap, left out). Null for
// no comments.
std::optional<OggTargetTag> OggTargetTagOf(const ConvOptions& options, SourceView& source);

// The comments of an Opus target: the Ogg rules above with OpusTagOpt and
// OpusTag in place of the Ogg page's choice and stored tag.
std::optional<OggTargetTag> OpusTargetTagOf(const ConvOptions& options, SourceView& source);

// Hands `tag` to `writer`, between its Configure and its Start.
void GiveOggTargetTag(COggWriter& writer, const OggTargetTag& tag);

// The ID3v2 tag of an MP3 target, by ID3TagOpt and WriteId3v2Tag: TAG_ADD
// the fields of ID3Tag, TAG_KEEP the source's whole tag; null when
// WriteId3v2Tag is 0, for any other choice and for an empty tag.
std::optional<TagSet> Mp3TargetId3v2(const ConvOptions& options, SourceView& source);

// The ID3v1 record of an MP3 target, by ID3TagOpt: that of Mp3TargetTag
// (tag_rules.h), and with TAG_KEEP, for a source whose tag form holds no
// record (a WAV source's chunks, an MP3 source's ID3v2 tag alone), the
// record made from the seven texts of its whole tag. Null for no record.
std::optional<Id3v1Record> Mp3TargetId3v1(const ConvOptions& options, SourceView& source);

// The LIST/INFO tag of a WAV target. WAV has no tag choice of its own: the
// Ogg page's choice and stored tag (OGGID3TagOpt, OGGID3Tag) serve it, as
// they do the comments of the Ogg files the program makes.
std::optional<TagSet> WavTargetInfo(const ConvOptions& options, SourceView& source);

// The tag of a FLAC target, by FLACID3TagOpt and FLACID3Tag with the rules
// of an Ogg target: the comments of OggTargetTagOf, except that the picture
// is not among them but a PICTURE block of its own.
struct FlacTargetTag {
  OggTargetTag comments;
  std::optional<TagPicture> picture;
};
std::optional<FlacTargetTag> FlacTargetTagOf(const ConvOptions& options, SourceView& source);

// The whole tag of the source file at `sourcePath`, read with the reader of
// its format `sourceFormat`. Null when it has none or cannot be read.
std::optional<TagSet> ReadSourceTagSet(const std::string& sourcePath, AudioFormat sourceFormat);

}  // namespace tarnwick
