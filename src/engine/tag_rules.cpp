/*
 * Decides the tag texts or the ID3v1 record of a new file from the options and the source's tag.
 * TAG_ADD takes the stored fields and ignores the source's tag, TAG_KEEP carries the source's tag
 * over, and other choices give an empty optional. Where a source has both forms, its seven texts
 * win over its ID3v1 record.
 */
#include "engine/tag_rules.h"

#include <cstring>
#include <limits>

#include "engine/format_registry.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tags/genres.h"
#include "tags/id3v1.h"

namespace tarnwick {
namespace {

constexpr std::size_t kTitleBytes = 31;

// In UTF-8 the bytes after a character's first have the form 10xxxxxx.
bool IsContinuationByte(char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

// The file-name part of `path` without its extension (the admitted one it
// ends with, else its last four characters), not yet cut to the title's
// length.
std::string_view NameWithoutExtension(std::string_view path) {
  const std::string_view name = FileNamePart(path);
  std::size_t end = name.size();
  const std::size_t extension = SourceExtensionLength(name);
  for (std::size_t i = 0; i < extension && end > 0; ++i) {
    // Steps back one whole character at a time: with a length of 4, "abcdé" (6 bytes) takes end
    // from 6 to 4, 3, 2 and 1, leaving "a".
    --end;
    while (end > 0 && IsContinuationByte(name[end])) --end;
  }
  return name.substr(0, end);
}

// Keeps the low 8 bits, so a genre of -1 becomes 255, the code for no genre.
std::uint8_t LowByte(std::int64_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

}  // namespace

std::string TitleFromFileName(std::string_view path) {
  return std::string(Utf8Prefix(NameWithoutExtension(path), kTitleBytes));
}

std::string FieldText(const char* area, std::size_t size) {
  // The search is bounded by `size`, so an area filled to its last byte needs no zero and gives
  // all its bytes.
  const void* zero = std::memchr(area, 0, size);
  return std::string(area, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - area)
                                : size);
}


TagTexts TagTextsFromFields(const TagFields& fields, const std::string& sourcePath) {
  TagTexts texts;
  // A set nameAsFileName overrides the stored title, even when the path yields an empty one.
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
    // Only a number above zero counts as a track; for anything else the track flag passed below is
    // false.
    const std::int64_t track = LeadingInteger(sourceTags.track);
    BuildId3v1(record, sourceTags.title, sourceTags.artist, sourceTags.album, sourceTags.date,
               sourceTags.comment, Id3v1GenreOf(sourceTags.genre), track > 0,
               LowByte(track));
    return record;
  }
  return std::nullopt;
}

std::optional<Id3v1Record> Mp3TargetTag(const ConvOptions& options, const std::string& sourcePath,
                                        const SourceTag& source) {
  // Empty texts will do here, since the other overload reads them only for TAG_KEEP.
  if (options.ID3TagOpt != TAG_KEEP) return Mp3TargetTag(options, sourcePath, TagTexts());
  if (source.seven) return Mp3TargetTag(options, sourcePath, *source.seven);
  return source.id3v1;
}

std::optional<TagTexts> OggTargetComments(const ConvOptions& options,
                                          const std::string& sourcePath,
                                          const SourceTag& source) {
  if (options.OGGID3TagOpt == TAG_ADD) return TagTextsFromFields(options.OGGID3Tag, sourcePath);
  if (options.OGGID3TagOpt != TAG_KEEP) return std::nullopt;
  if (source.seven) return source.seven;
  // Reached only when the source has no seven texts, so the record is turned into texts as the
  // second choice.
  if (source.id3v1) return TagTextsFromId3v1(*source.id3v1);
  return std::nullopt;
}

}  // namespace tarnwick
