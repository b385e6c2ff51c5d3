#include "engine/target_tagger.h"

#include <utility>

#include "engine/format_registry.h"
#include "engine/tag_rules.h"
#include "formats/ogg_writer.h"
#include "tags/tag_field_map.h"

namespace tarnwick {
namespace {

OggTargetTag FromSet(const TagSet& tags) { return {SevenTexts(tags), FurtherComments(tags)}; }

// The source's tag as a new file carries it: without the source's encoder
// and its settings (the target's own encoder names itself), and, in a form
// whose comment is one field of its own (ID3v2 COMM, INFO ICMT, the ID3v1
// comment), with a Vorbis DESCRIPTION as that comment when there is no
// COMMENT.
TagSet Carried(const TagSet& source, bool vorbisForm) {
  const bool descriptionIsComment = !vorbisForm && !source.Has("COMMENT");
  TagSet out;
  for (const TagSet::Field& f : source.Fields()) {
    if (IsEncoderField(f.key)) continue;
    const bool comment = descriptionIsComment && f.key == "DESCRIPTION";
    for (const std::string& value : f.values) out.Add(comment ? "COMMENT" : f.key, value);
  }
  if (const auto& picture = source.Picture()) out.OfferPicture(*picture);
  return out;
}

std::optional<TagSet> NonEmpty(TagSet tags) {
  if (tags.Empty()) return std::nullopt;
  return tags;
}

// The tag of a target whose form is not Vorbis comments.
std::optional<TagSet> ChosenTagSet(std::int32_t choice, const TagFields& stored,
                                   SourceView& source) {
  if (choice == TAG_ADD)
    return NonEmpty(TagSetFromTexts(TagTextsFromFields(stored, source.Path())));
  if (choice != TAG_KEEP) return std::nullopt;
  const std::optional<TagSet>& kept = source.Tag().whole;
  if (!kept) return std::nullopt;
  return NonEmpty(Carried(*kept, false));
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
  return FromSet(Carried(*whole, true));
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
  if (tag.seven && tag.seven->comment.empty() && tag.whole) {
    // A comment-list source's DESCRIPTION fills the record's comment.
    TagTexts seven = *tag.seven;
    seven.comment = SevenTexts(Carried(*tag.whole, false)).comment;
    return Mp3TargetTag(options, source.Path(), seven);
  }
  if (auto record = Mp3TargetTag(options, source.Path(), tag)) return record;
  if (tag.seven || !tag.whole || tag.whole->Empty()) return std::nullopt;
  return Mp3TargetTag(options, source.Path(), SevenTexts(*tag.whole));
}

std::optional<TagSet> WavTargetInfo(const ConvOptions& options, SourceView& source) {
  return ChosenTagSet(options.OGGID3TagOpt, options.OGGID3Tag, source);
}

std::optional<FlacTargetTag> FlacTargetTagOf(const ConvOptions& options, SourceView& source) {
  if (options.FLACID3TagOpt != TAG_KEEP) {
    ConvOptions rules = options;
    rules.OGGID3TagOpt = options.FLACID3TagOpt;
    rules.OGGID3Tag = options.FLACID3Tag;
    if (auto comments = OggTargetTagOf(rules, source))
      return FlacTargetTag{std::move(*comments), std::nullopt};
    return std::nullopt;
  }
  const std::optional<TagSet>& whole = source.Tag().whole;
  if (!whole) return std::nullopt;
  const TagSet kept = Carried(*whole, true);
  return FlacTargetTag{{SevenTexts(kept), FurtherTextComments(kept)}, kept.Picture()};
}

std::optional<TagSet> ReadSourceTagSet(const std::string& sourcePath, AudioFormat sourceFormat) {
  const FormatRow* row = FormatOf(sourceFormat);
  if (!row || !row->makeReader) return std::nullopt;
  const std::unique_ptr<AudioReader> reader = row->makeReader();
  if (!reader->OpenSource(sourcePath)) return std::nullopt;
  return reader->ReadTag().whole;
}

}  // namespace tarnwick
