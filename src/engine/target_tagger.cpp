#include "engine/target_tagger.h"

#include <utility>

#include "engine/format_registry.h"
#include "engine/tag_rules.h"
#include "formats/ogg_writer.h"
#include "options/allowed_values.h"
#include "tags/tag_field_map.h"

namespace tarnwick {
namespace {

OggTargetTag FromSet(const TagSet& tags) { return {SevenTexts(tags), FurtherComments(tags)}; }

// Which of the source's loudness fields a target takes.
enum class SourceLoudness {
  kKept,
  kReplayGainLeft,  // an Opus target: RFC 7845 keeps ReplayGain out of Opus files
  kLeft,            // the target's level is measured or set anew: the old values no longer hold
};

SourceLoudness LoudnessCarried(const ConvOptions& options, bool opus) {
  if (options.Loudness != kLoudnessOff) return SourceLoudness::kLeft;
  return opus ? SourceLoudness::kReplayGainLeft : SourceLoudness::kKept;
}

bool LeftBehind(const std::string& key, SourceLoudness loudness) {
  if (IsEncodingField(key)) return true;
  switch (loudness) {
    case SourceLoudness::kKept:
      return false;
    case SourceLoudness::kReplayGainLeft:
      return IsReplayGainField(key);
    case SourceLoudness::kLeft:
      return IsLoudnessField(key);
  }
  return false;
}

// The source's tag as a new file carries it: without the source's encoder
// and its settings (the target's own encoder names itself) and the loudness
// fields `loudness` leaves behind; in a form whose comment and date are
// fields of their own (ID3v2 COMM and TDRC, INFO ICMT and ICRD, the ID3v1
// record), with a Vorbis DESCRIPTION as the comment when there is no
// COMMENT, and a YEAR as the date when there is no DATE.
TagSet Carried(const TagSet& source, bool vorbisForm, SourceLoudness loudness) {
  const bool descriptionIsComment = !vorbisForm && !source.Has("COMMENT");
  const bool yearIsDate = !vorbisForm && !source.Has("DATE");
  TagSet out;
  for (const TagSet::Field& f : source.Fields()) {
    if (LeftBehind(f.key, loudness)) continue;
    std::string key = f.key;
    if (descriptionIsComment && key == "DESCRIPTION") key = "COMMENT";
    if (yearIsDate && key == "YEAR") key = "DATE";
    for (const std::string& value : f.values) out.Add(key, value);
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
                                   SourceView& source, SourceLoudness loudness) {
  if (choice == TAG_ADD)
    return NonEmpty(TagSetFromTexts(TagTextsFromFields(stored, source.Path())));
  if (choice != TAG_KEEP) return std::nullopt;
  const std::optional<TagSet>& kept = source.Tag().whole;
  if (!kept) return std::nullopt;
  return NonEmpty(Carried(*kept, false, loudness));
}

// The comments of an Ogg target by OGGID3TagOpt and OGGID3Tag.
std::optional<OggTargetTag> OggCommentsOf(const ConvOptions& options, SourceView& source,
                                          SourceLoudness loudness) {
  if (options.OGGID3TagOpt != TAG_KEEP) {
    if (auto seven = OggTargetComments(options, source.Path(), SourceTag()))
      return OggTargetTag{*seven, {}};
    return std::nullopt;
  }
  const std::optional<TagSet>& whole = source.Tag().whole;
  if (!whole) return std::nullopt;
  return FromSet(Carried(*whole, true, loudness));
}

}  // namespace

std::optional<OggTargetTag> OggTargetTagOf(const ConvOptions& options, SourceView& source) {
  return OggCommentsOf(options, source, LoudnessCarried(options, false));
}

std::optional<OggTargetTag> OpusTargetTagOf(const ConvOptions& options, SourceView& source) {
  ConvOptions rules = options;
  rules.OGGID3TagOpt = options.OpusTagOpt;
  rules.OGGID3Tag = options.OpusTag;
  return OggCommentsOf(rules, source, LoudnessCarried(options, true));
}

void GiveOggTargetTag(COggWriter& writer, const OggTargetTag& tag) {
  writer.SetComments(tag.seven);
  for (const VorbisComment& c : tag.further) writer.AddComment(c.first, c.second);
}

std::optional<TagSet> Mp3TargetId3v2(const ConvOptions& options, SourceView& source) {
  if (options.WriteId3v2Tag == 0) return std::nullopt;
  return ChosenTagSet(options.ID3TagOpt, options.ID3Tag, source,
                      LoudnessCarried(options, false));
}

std::optional<Id3v1Record> Mp3TargetId3v1(const ConvOptions& options, SourceView& source) {
  if (options.ID3TagOpt != TAG_KEEP) return Mp3TargetTag(options, source.Path(), SourceTag());
  const SourceTag& tag = source.Tag();
  if (tag.seven && (tag.seven->comment.empty() || tag.seven->date.empty()) && tag.whole) {
    // A comment-list source's DESCRIPTION fills the record's comment, its
    // YEAR the record's year.
    TagTexts seven = *tag.seven;
    const TagTexts carried =
        SevenTexts(Carried(*tag.whole, false, LoudnessCarried(options, false)));
    if (seven.comment.empty()) seven.comment = carried.comment;
    if (seven.date.empty()) seven.date = carried.date;
    return Mp3TargetTag(options, source.Path(), seven);
  }
  if (auto record = Mp3TargetTag(options, source.Path(), tag)) return record;
  if (tag.seven || !tag.whole || tag.whole->Empty()) return std::nullopt;
  return Mp3TargetTag(options, source.Path(),
                      SevenTexts(Carried(*tag.whole, false, LoudnessCarried(options, false))));
}

std::optional<TagSet> WavTargetInfo(const ConvOptions& options, SourceView& source) {
  return ChosenTagSet(options.OGGID3TagOpt, options.OGGID3Tag, source,
                      LoudnessCarried(options, false));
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
  const TagSet kept = Carried(*whole, true, LoudnessCarried(options, false));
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
