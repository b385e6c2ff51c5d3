#include "engine/target_tagger.h"

#include <utility>

#include "engine/tag_rules.h"
#include "formats/id3v2_tag_reader.h"
#include "formats/mp3_reader.h"
#include "formats/ogg_reader.h"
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

// An MP3 source's ID3v2 tag, with the ID3v1 record filling only the seven
// fields the tag lacks. Null without an ID3v2 tag.
std::optional<TagSet> Id3v2FilledByRecord(const std::string& sourcePath,
                                          const Id3v1Record* record) {
  std::optional<TagSet> tags = ReadId3v2Tag(sourcePath);
  if (!tags || !record) return tags;
  const TagSet fill = TagSetFromTexts(TagTextsFromId3v1(*record));
  for (const TagSet::Field& f : fill.Fields()) {
    if (!tags->Has(f.key)) tags->Add(f.key, f.values.front());
  }
  return tags;
}

// The tag of an MP3 source for an Ogg target: without an ID3v2 tag, the
// record by today's rule.
std::optional<OggTargetTag> Mp3SourceTag(const ConvOptions& options,
                                         const std::string& sourcePath,
                                         const Id3v1Record* record) {
  const std::optional<TagSet> tags = Id3v2FilledByRecord(sourcePath, record);
  if (!tags) return SevenOnly(OggTargetComments(options, sourcePath, FMT_MP3, nullptr, record));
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
  if (sourceFormat == FMT_MP3) return Mp3SourceTag(options, sourcePath, mp3Record);
  if (const std::optional<TagSet> tags =
          SourceTagSet(sourcePath, sourceFormat, oggComments, mp3Record)) {
    return FromSet(*tags);
  }
  return std::nullopt;
}

std::optional<TagSet> SourceTagSet(const std::string& sourcePath, AudioFormat sourceFormat,
                                   const std::vector<std::string>* oggComments,
                                   const Id3v1Record* mp3Record) {
  switch (sourceFormat) {
    case FMT_OGG:
      if (oggComments) return TagSetFromComments(*oggComments);
      return std::nullopt;
    case FMT_MP3:
      if (std::optional<TagSet> tags = Id3v2FilledByRecord(sourcePath, mp3Record)) return tags;
      if (mp3Record) return TagSetFromTexts(TagTextsFromId3v1(*mp3Record));
      return std::nullopt;
    default:
      return ReadWavTag(sourcePath);
  }
}

std::optional<TagSet> ReadSourceTagSet(const std::string& sourcePath, AudioFormat sourceFormat) {
  if (sourceFormat == FMT_OGG) {
    COggReader reader;
    if (!reader.Open(sourcePath)) return std::nullopt;
    return SourceTagSet(sourcePath, FMT_OGG, &reader.m_comments, nullptr);
  }
  if (sourceFormat == FMT_MP3) {
    CMp3Reader reader(0);  // the length is not wanted
    Id3v1Record record;
    const bool hasRecord = reader.Open(sourcePath) && reader.ReadId3v1(record);
    return SourceTagSet(sourcePath, FMT_MP3, nullptr, hasRecord ? &record : nullptr);
  }
  return SourceTagSet(sourcePath, sourceFormat, nullptr, nullptr);
}

namespace {

std::optional<TagSet> ChosenTagSet(std::int32_t choice, const TagFields& stored,
                                   const std::string& sourcePath, AudioFormat sourceFormat,
                                   const std::vector<std::string>* oggComments,
                                   const Id3v1Record* mp3Record) {
  if (choice == TAG_ADD) return NonEmpty(TagSetFromTexts(TagTextsFromFields(stored, sourcePath)));
  if (choice != TAG_KEEP) return std::nullopt;
  std::optional<TagSet> kept = SourceTagSet(sourcePath, sourceFormat, oggComments, mp3Record);
  if (!kept) return std::nullopt;
  return NonEmpty(std::move(*kept));
}

}  // namespace

void GiveOggTargetTag(COggWriter& writer, const OggTargetTag& tag) {
  writer.SetComments(tag.seven);
  for (const VorbisComment& c : tag.further) writer.AddComment(c.first, c.second);
}

std::optional<TagSet> Mp3TargetId3v2(const ConvOptions& options, const std::string& sourcePath,
                                     AudioFormat sourceFormat,
                                     const std::vector<std::string>* oggComments,
                                     const Id3v1Record* mp3Record) {
  if (options.WriteId3v2Tag == 0) return std::nullopt;
  return ChosenTagSet(options.ID3TagOpt, options.ID3Tag, sourcePath, sourceFormat, oggComments,
                      mp3Record);
}

std::optional<Id3v1Record> Mp3TargetId3v1(const ConvOptions& options,
                                          const std::string& sourcePath,
                                          AudioFormat sourceFormat, const TagTexts* oggTags,
                                          const std::vector<std::string>* oggComments,
                                          const Id3v1Record* mp3Record) {
  if (auto record = Mp3TargetTag(options, sourcePath, sourceFormat, oggTags, mp3Record))
    return record;
  if (options.ID3TagOpt != TAG_KEEP || sourceFormat == FMT_OGG) return std::nullopt;
  const std::optional<TagSet> kept =
      SourceTagSet(sourcePath, sourceFormat, oggComments, mp3Record);
  if (!kept || kept->Empty()) return std::nullopt;
  return Mp3TargetTag(options, sourcePath, SevenTexts(*kept));
}

std::optional<TagSet> WavTargetInfo(const ConvOptions& options, const std::string& sourcePath,
                                    AudioFormat sourceFormat,
                                    const std::vector<std::string>* oggComments,
                                    const Id3v1Record* mp3Record) {
  return ChosenTagSet(options.OGGID3TagOpt, options.OGGID3Tag, sourcePath, sourceFormat,
                      oggComments, mp3Record);
}

}  // namespace tarnwick
