#include "engine/tag_rules.h"

#include <cstring>
#include <limits>

#include "platform/files.h"
#include "platform/text.h"
#include "tags/genres.h"
#include "tags/id3v1.h"

namespace tarnwick {
namespace {

constexpr std::size_t kExtensionLength = 4;  // a dot and three characters
constexpr std::size_t kTitleBytes = 31;

bool IsContinuationByte(char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

// The file-name part of `path` without its last four characters, not yet cut
// to the title's length.
std::string_view NameWithoutExtension(std::string_view path) {
  const std::string_view name = FileNamePart(path);
  std::size_t end = name.size();
  for (std::size_t i = 0; i < kExtensionLength && end > 0; ++i) {
    --end;
    while (end > 0 && IsContinuationByte(name[end])) --end;
  }
  return name.substr(0, end);
}

std::uint8_t LowByte(std::int64_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

}  // namespace

std::string TitleFromFileName(std::string_view path) {
  return std::string(Utf8Prefix(NameWithoutExtension(path), kTitleBytes));
}

std::string FieldText(const char* area, std::size_t size) {
  const void* zero = std::memchr(area, 0, size);
  return std::string(area, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - area)
                                : size);
}

std::int64_t LeadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return negative ? -value : value;
}

bool TrackCommentWanted(std::string_view trackText) { return LeadingInteger(trackText) > 0; }

TagTexts TagTextsFromFields(const TagFields& fields, const std::string& sourcePath) {
  TagTexts texts;
  texts.title = fields.nameAsFileName ? TitleFromFileName(sourcePath) : FieldText(fields.title);
  texts.artist = FieldText(fields.artist);
  texts.album = FieldText(fields.album);
  texts.date = FieldText(fields.year);
  texts.genre = GenreName(fields.genre);
  texts.comment = FieldText(fields.comment);
  texts.track = std::to_string(fields.hasTrack ? fields.track : 0);
  return texts;
}

std::optional<Id3v1Record> Mp3TargetTag(const ConvOptions& options, const std::string& sourcePath,
                                        const TagTexts& sourceTags) {
  Id3v1Record record;
  if (options.ID3TagOpt == TAG_ADD) {
    const TagFields& f = options.ID3Tag;
    // The record's own 30-byte cut, made after the conversion to Latin-1,
    // limits a title from the file name; an earlier cut of the UTF-8 text
    // would lose accented characters that fit.
    const std::string title =
        f.nameAsFileName ? std::string(NameWithoutExtension(sourcePath)) : FieldText(f.title);
    BuildId3v1(record, title, FieldText(f.artist), FieldText(f.album), FieldText(f.year),
               FieldText(f.comment), LowByte(f.genre), f.hasTrack != 0, LowByte(f.track));
    return record;
  }
  if (options.ID3TagOpt == TAG_KEEP) {
    const std::int64_t track = LeadingInteger(sourceTags.track);
    BuildId3v1(record, sourceTags.title, sourceTags.artist, sourceTags.album, sourceTags.date,
               sourceTags.comment, Id3v1GenreOf(sourceTags.genre), track > 0,
               LowByte(track));
    return record;
  }
  return std::nullopt;
}

std::optional<Id3v1Record> Mp3TargetTag(const ConvOptions& options, const std::string& sourcePath,
                                        AudioFormat sourceFormat, const TagTexts* oggSourceTags,
                                        const Id3v1Record* mp3SourceRecord) {
  if (options.ID3TagOpt != TAG_KEEP) return Mp3TargetTag(options, sourcePath, TagTexts());
  switch (sourceFormat) {
    case FMT_OGG:
      if (oggSourceTags) return Mp3TargetTag(options, sourcePath, *oggSourceTags);
      return std::nullopt;
    case FMT_MP3:
      if (mp3SourceRecord) return *mp3SourceRecord;
      return std::nullopt;
    default:  // WAV files carry no tag
      return std::nullopt;
  }
}

std::optional<TagTexts> OggTargetComments(const ConvOptions& options,
                                          const std::string& sourcePath,
                                          AudioFormat sourceFormat,
                                          const TagTexts* oggSourceTags,
                                          const Id3v1Record* mp3SourceRecord) {
  if (options.OGGID3TagOpt == TAG_ADD) return TagTextsFromFields(options.OGGID3Tag, sourcePath);
  if (options.OGGID3TagOpt != TAG_KEEP) return std::nullopt;
  switch (sourceFormat) {
    case FMT_OGG:
      if (oggSourceTags) return *oggSourceTags;
      return std::nullopt;
    case FMT_MP3:
      if (mp3SourceRecord) return TagTextsFromId3v1(*mp3SourceRecord);
      return std::nullopt;
    default:  // WAV files carry no tag
      return std::nullopt;
  }
}

}  // namespace tarnwick
