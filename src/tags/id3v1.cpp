/*
 * Writes and reads the fixed fields of an ID3v1 record. Building clears the record, converts each
 * text to Latin-1 and copies it into its field; reading takes each field up to its first zero byte
 * and converts it back to UTF-8. The two readers share GetText and CommentOf, so they agree on
 * where a text ends, and differ in that one cuts the texts to fixed areas while the other keeps
 * them whole.
 */
#include "tags/id3v1.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/text.h"
#include "tags/genres.h"

namespace tarnwick {
namespace {

// A short comment gives up the last two of its 30 bytes, one for the zero marker and one for the
// track number.
constexpr std::size_t kTextLength = 30, kYearLength = 4, kShortComment = 28;

// Copies the first min(length, max) bytes of `text` to `offset`.
void PutText(Id3v1Record& record, std::size_t offset, const std::string& text, std::size_t max) {
  // No terminator is written: a shorter text ends at the zeros already in the record, and a full
  // field ends at its limit. Cutting by bytes cannot split a character here because the text is
  // already Latin-1.
  const std::size_t n = std::min(text.size(), max);
  std::memcpy(&record.bytes[offset], text.data(), n);
}

// The text at `offset`: at most `max` bytes, ending before the first zero byte.
std::string_view GetText(const Id3v1Record& record, std::size_t offset, std::size_t max) {
  const char* p = reinterpret_cast<const char*>(&record.bytes[offset]);
  // A text that fills its field has no zero byte, so its length is then `max`. The returned view
  // points into the record and must not outlive it.
  const void* zero = std::memchr(p, 0, max);
  return std::string_view(p, zero ? static_cast<const char*>(zero) - p : max);
}

// True when the comment leaves bytes 125 and 126 to the track number.
bool HasTrackLayout(const Id3v1Record& record) { return record.bytes[Id3v1Record::kZeroByte] == 0; }

// A comment of 28 bytes or fewer stored without a track also leaves the marker byte zero; reading
// it as a short comment loses nothing.
std::string_view CommentOf(const Id3v1Record& record) {
  return GetText(record, Id3v1Record::kComment,
                 HasTrackLayout(record) ? kShortComment : kTextLength);
}

// Writes `text` into a zero-terminated area of `size` bytes, cut between
// characters so that it and its terminator fit.
template <std::size_t N>
void SetArea(char (&area)[N], std::string_view text) {
  // One byte is held back for the terminator, which the memset supplies. With N = 32, thirty
  // accented letters take 60 bytes in UTF-8 and are cut to 15 letters, 30 bytes.
  const std::string_view cut = Utf8Prefix(text, N - 1);
  std::memset(area, 0, N);
  std::memcpy(area, cut.data(), cut.size());
}

}  // namespace

void BuildId3v1(Id3v1Record& record, std::string_view title, std::string_view artist,
                std::string_view album, std::string_view year, std::string_view comment,
                std::uint8_t genre, bool hasTrack, std::uint8_t track) {
  // Must come before the texts, since PutText relies on these zeros to end short ones.
  record.bytes.fill(0);
  record.bytes[0] = 'T';
  record.bytes[1] = 'A';
  record.bytes[2] = 'G';
  PutText(record, Id3v1Record::kTitle, Utf8ToLatin1(title), kTextLength);
  PutText(record, Id3v1Record::kArtist, Utf8ToLatin1(artist), kTextLength);
  PutText(record, Id3v1Record::kAlbum, Utf8ToLatin1(album), kTextLength);
  PutText(record, Id3v1Record::kYear, Utf8ToLatin1(year), kYearLength);
  if (hasTrack) {
    PutText(record, Id3v1Record::kComment, Utf8ToLatin1(comment), kShortComment);
    record.bytes[Id3v1Record::kZeroByte] = 0;
    record.bytes[Id3v1Record::kTrack] = track;
  } else {
    PutText(record, Id3v1Record::kComment, Utf8ToLatin1(comment), kTextLength);
  }
  record.bytes[Id3v1Record::kGenre] = genre;
}

void Id3v1ToTagFields(const Id3v1Record& record, TagFields& fields) {
  // The reset also leaves hasTrack and track at zero when the comment runs over the track bytes.
  fields = TagFields{};
  fields.genre = record.bytes[Id3v1Record::kGenre];
  SetArea(fields.title, Latin1ToUtf8(GetText(record, Id3v1Record::kTitle, kTextLength)));
  SetArea(fields.artist, Latin1ToUtf8(GetText(record, Id3v1Record::kArtist, kTextLength)));
  SetArea(fields.album, Latin1ToUtf8(GetText(record, Id3v1Record::kAlbum, kTextLength)));
  SetArea(fields.year, Latin1ToUtf8(GetText(record, Id3v1Record::kYear, kYearLength)));
  SetArea(fields.comment, Latin1ToUtf8(CommentOf(record)));
  if (HasTrackLayout(record)) {
    const std::uint8_t track = record.bytes[Id3v1Record::kTrack];
    // A zero track byte means no track number, as in a record built without one whose comment is
    // short.
    fields.hasTrack = track != 0 ? 1 : 0;
    fields.track = track;
  }
}

TagTexts TagTextsFromId3v1(const Id3v1Record& record) {
  TagTexts texts;
  texts.title = Latin1ToUtf8(GetText(record, Id3v1Record::kTitle, kTextLength));
  texts.artist = Latin1ToUtf8(GetText(record, Id3v1Record::kArtist, kTextLength));
  texts.album = Latin1ToUtf8(GetText(record, Id3v1Record::kAlbum, kTextLength));
  texts.date = Latin1ToUtf8(GetText(record, Id3v1Record::kYear, kYearLength));
  texts.genre = GenreName(record.bytes[Id3v1Record::kGenre]);
  texts.comment = Latin1ToUtf8(CommentOf(record));
  const std::uint8_t track = record.bytes[Id3v1Record::kTrack];
  // A record without a track number gives "0", not an empty text.
  texts.track = std::to_string(HasTrackLayout(record) ? track : 0);
  return texts;
}

}  // namespace tarnwick
