#include "engine/target_tagger.h"

#include "engine/tag_rules.h"
#include "formats/id3v2_tag_reader.h"
#include "formats/ogg_writer.h"
#include "formats/riff_info_reader.h"

namespace tarnwick {
namespace {

OggTargetTag FromSet(const TagSet& tags) { return {SevenTexts(tags), FurtherComments(tags)}; }

std::optional<TagSet> NonEmpty(TagSet tags) {
  if (tags.Empty()) return std::nullopt;
  return tags;
}

// Today's seven texts of `OggTargetComments` as a target tag.
std::optional<OggTargetTag> SevenOnly(const std::optional<TagTexts>& seven) {
  if (!seven) return std::nullopt;
  return OggTargetTag{*seven, {}};
}

// The tag of an MP3 source: its ID3v2 tag, with the ID3v1 record filling
// only the seven fields the tag lacks; without an ID3v2 tag, the record by
// today's rule.
std::optional<OggTargetTag> Mp3SourceTag(const ConvOptions& options,
                                         const std::string& sourcePath,
                                         const Id3v1Record* record) {
  std::optional<TagSet> tags = ReadId3v2Tag(sourcePath);
  if (!tags) return SevenOnly(OggTargetComments(options, sourcePath, FMT_MP3, nullptr, record));
  if (record) {
    const TagSet fill = TagSetFromTexts(TagTextsFromId3v1(*record));
    for (const TagSet::Field& f : fill.Fields()) {
      if (!tags->Has(f.key)) tags->Add(f.key, f.values.front());
    }
  }
  if (tags->Empty()) return std::nullopt;
  return FromSet(*tags);
}

}  // namespace

TagSet TagSetFromTexts(const TagTexts& texts) {
  TagSet tags;
  const std::string* values[7] = {&texts.title, &texts.artist,  &texts.album, &texts.date,
                                  &texts.genre, &texts.comment, &texts.track};
  for (int i = 0; i < 7; ++i) {
    if (i == 6 && !TrackCommentWanted(*values[i])) continue;
    tags.Add(kCommentKeys[i], *values[i]);
  }
  return tags;
}

std::optional<OggTargetTag> OggTargetTagOf(const ConvOptions& options,
                                           const std::string& sourcePath,
                                           AudioFormat sourceFormat,
                                           const std::vector<std::string>* oggComments,
                                           const Id3v1Record* mp3Record) {
  if (options.OGGID3TagOpt != TAG_KEEP)
    return SevenOnly(OggTargetComments(options, sourcePath, sourceFormat, nullptr, nullptr));
  switch (sourceFormat) {
    case FMT_OGG:
      if (oggComments) return FromSet(TagSetFromComments(*oggComments));
      return std::nullopt;
    case FMT_MP3:
      return Mp3SourceTag(options, sourcePath, mp3Record);
    default:
      if (const std::optional<TagSet> tags = ReadWavTag(sourcePath)) return FromSet(*tags);
      return std::nullopt;
  }
}

namespace {

std::optional<TagSet> ChosenTagSet(std::int32_t choice, const TagFields& stored,
                                   const std::string& sourcePath,
                                   const std::vector<std::string>& oggComments) {
  if (choice == TAG_ADD) return NonEmpty(TagSetFromTexts(TagTextsFromFields(stored, sourcePath)));
  if (choice == TAG_KEEP) return NonEmpty(TagSetFromComments(oggComments));
  return std::nullopt;
}

}  // namespace

void GiveOggTargetTag(COggWriter& writer, const OggTargetTag& tag) {
  writer.SetComments(tag.seven);
  for (const VorbisComment& c : tag.further) writer.AddComment(c.first, c.second);
}

std::optional<TagSet> Mp3TargetId3v2(const ConvOptions& options, const std::string& sourcePath,
                                     const std::vector<std::string>& oggComments) {
  if (options.WriteId3v2Tag == 0) return std::nullopt;
  return ChosenTagSet(options.ID3TagOpt, options.ID3Tag, sourcePath, oggComments);
}

std::optional<TagSet> WavTargetInfo(const ConvOptions& options, const std::string& sourcePath,
                                    const std::vector<std::string>& oggComments) {
  return ChosenTagSet(options.OGGID3TagOpt, options.OGGID3Tag, sourcePath, oggComments);
}

}  // namespace tarnwick
