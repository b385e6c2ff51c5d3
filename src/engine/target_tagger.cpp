#include "engine/target_tagger.h"

#include <utility>

#include "engine/format_registry.h"
#include "engine/tag_rules.h"
#include "formats/ogg_writer.h"

namespace tarnwick {
namespace {

OggTargetTag FromSet(const TagSet& tags) { return {SevenTexts(tags), FurtherComments(tags)}; }

std::optional<TagSet> NonEmpty(TagSet tags) {
  if (tags.Empty()) return std::nullopt;
  return tags;
}

std::optional<TagSet> ChosenTagSet(std::int32_t choice, const TagFields& stored,
                                   SourceView& source) {
  if (choice == TAG_ADD)
    return NonEmpty(TagSetFromTexts(TagTextsFromFields(stored, source.Path())));
  if (choice != TAG_KEEP) return std::nullopt;
  const std::optional<TagSet>& kept = source.Tag().whole;
  if (!kept) return std::nullopt;
  return NonEmpty(*kept);
}

}  // namespace

std::optional<OggTargetTag> OggTargetTagOf(const ConvOptions& options, SourceView& source) {
  if (options.OGGID3TagOpt != TAG_KEEP) {
    if (auto seven = OggTargetComments(options, source.Path(), SourceTag()))
      return OggTargetTag{*seven, {}};
    return std::nullopt;
  }
  const std::optional<TagSet>& whole = source.Tag().whole;
  if (!whole) return std::nullopt;
  return FromSet(*whole);
}

std::optional<OggTargetTag> OpusTargetTagOf(const ConvOptions& options, SourceView& source) {
  ConvOptions rules = options;
  rules.OGGID3TagOpt = options.OpusTagOpt;
  rules.OGGID3Tag = options.OpusTag;
  return OggTargetTagOf(rules, source);
}

void GiveOggTargetTag(COggWriter& writer, const OggTargetTag& tag) {
  writer.SetComments(tag.seven);
  for (const VorbisComment& c : tag.further) writer.AddComment(c.first, c.second);
}

std::optional<TagSet> Mp3TargetId3v2(const ConvOptions& options, SourceView& source) {
  if (options.WriteId3v2Tag == 0) return std::nullopt;
  return ChosenTagSet(options.ID3TagOpt, options.ID3Tag, source);
}

std::optional<Id3v1Record> Mp3TargetId3v1(const ConvOptions& options, SourceView& source) {
  if (options.ID3TagOpt != TAG_KEEP) return Mp3TargetTag(options, source.Path(), SourceTag());
  const SourceTag& tag = source.Tag();
  if (auto record = Mp3TargetTag(options, source.Path(), tag)) return record;
  if (tag.seven || !tag.whole || tag.whole->Empty()) return std::nullopt;
  return Mp3TargetTag(options, source.Path(), SevenTexts(*tag.whole));
}

std::optional<TagSet> WavTargetInfo(const ConvOptions& options, SourceView& source) {
  return ChosenTagSet(options.OGGID3TagOpt, options.OGGID3Tag, source);
}

std::optional<FlacTargetTag> FlacTargetTagOf(const ConvOptions& options, SourceView& source) {
  if (options.FLACID3TagOpt == TAG_ADD)
    return FlacTargetTag{{TagTextsFromFields(options.FLACID3Tag, source.Path()), {}}, std::nullopt};
  if (options.FLACID3TagOpt != TAG_KEEP) return std::nullopt;
  const std::optional<TagSet>& whole = source.Tag().whole;
  if (!whole) return std::nullopt;
  return FlacTargetTag{{SevenTexts(*whole), FurtherTextComments(*whole)}, whole->Picture()};
}

std::optional<TagSet> ReadSourceTagSet(const std::string& sourcePath, AudioFormat sourceFormat) {
  const FormatRow* row = FormatOf(sourceFormat);
  if (!row || !row->makeReader) return std::nullopt;
  const std::unique_ptr<AudioReader> reader = row->makeReader();
  if (!reader->OpenSource(sourcePath)) return std::nullopt;
  return reader->ReadTag().whole;
}

}  // namespace tarnwick
