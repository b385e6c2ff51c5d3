/*
 * Turns the metadata and attached pictures of an opened FFmpeg container into a TagSet. The file's
 * own fields go in first, then those of the audio stream that the file lacks, then the pictures.
 * Keys pass through one table to their Vorbis names, and a key without a name there is dropped.
 * Text that is not valid UTF-8 is read as Latin-1 on the way.
 */
#include "formats/av_tags.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/text.h"
#include "tags/tag_field_map.h"

namespace tarnwick {
namespace {

// Several keys may lead to one Vorbis name, so a file with both "date" and "year" hands on two
// DATE values.
struct KeyName {
  const char* av;  // FFmpeg's key, or a container's own
  const char* vorbis;
};

// FFmpeg's generic names first, then the names of containers it passes on
// unchanged (APE and WavPack tags, Matroska, ID3v2 in AIFF).
constexpr KeyName kKeys[] = {
    {"title", "TITLE"},
    {"artist", "ARTIST"},
    {"author", "ARTIST"},
    {"album", "ALBUM"},
    {"album_artist", "ALBUMARTIST"},
    {"album artist", "ALBUMARTIST"},
    {"albumartist", "ALBUMARTIST"},
    {"date", "DATE"},
    {"year", "DATE"},
    {"date_released", "DATE"},
    {"genre", "GENRE"},
    {"track", "TRACKNUMBER"},
    {"tracknumber", "TRACKNUMBER"},
    {"tracktotal", "TRACKTOTAL"},
    {"totaltracks", "TRACKTOTAL"},
    {"total_parts", "TRACKTOTAL"},
    {"disc", "DISCNUMBER"},
    {"discnumber", "DISCNUMBER"},
    {"disctotal", "DISCTOTAL"},
    {"totaldiscs", "DISCTOTAL"},
    {"composer", "COMPOSER"},
    {"comment", "COMMENT"},
    {"performer", "PERFORMER"},
    {"conductor", "CONDUCTOR"},
    {"lyricist", "LYRICIST"},
    {"copyright", "COPYRIGHT"},
    {"publisher", "LABEL"},
    {"label", "LABEL"},
    {"encoded_by", "ENCODEDBY"},
    {"grouping", "GROUPING"},
    {"compilation", "COMPILATION"},
    {"lyrics", "LYRICS"},
    {"isrc", "ISRC"},
    {"mood", "MOOD"},
    {"bpm", "BPM"},
    {"sort_name", "TITLESORT"},
    {"title-sort", "TITLESORT"},
    {"sort_artist", "ARTISTSORT"},
    {"artist-sort", "ARTISTSORT"},
    {"sort_album", "ALBUMSORT"},
    {"album-sort", "ALBUMSORT"},
    {"sort_album_artist", "ALBUMARTISTSORT"},
    {"sort_composer", "COMPOSERSORT"},
};

// FFmpeg's names of the ID3v2 picture types, in type order.
constexpr const char* kPictureTypes[] = {
    "Other",
    "32x32 pixels 'file icon'",
    "Other file icon",
    "Cover (front)",
    "Cover (back)",
    "Leaflet page",
    "Media (e.g. label side of CD)",
    "Lead artist/lead performer/soloist",
    "Artist/performer",
    "Conductor",
    "Band/Orchestra",
    "Composer",
    "Lyricist/text writer",
    "Recording Location",
    "During recording",
    "During performance",
    "Movie/video screen capture",
    "A bright coloured fish",
    "Illustration",
    "Band/artist logotype",
    "Publisher/Studio logotype",
};

// The value is judged as a whole: one byte that breaks UTF-8 makes all of it Latin-1, so a lone E9
// becomes an e with an acute accent. It must not be null.
std::string TextOf(const char* value) {
  const std::string text = value;
  return IsValidUtf8(text) ? text : Latin1ToUtf8(text);
}

// Adds every tag field of `dict` whose Vorbis name `skip` does not already
// hold (the file's fields before the stream's).
void AddFields(const AVDictionary* dict, TagSet& tags, const TagSet* skip) {
  const AVDictionaryEntry* entry = nullptr;
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the last entry back
  // continues after it.
  while ((entry = av_dict_get(dict, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
    const char* name = VorbisNameOfAvKey(entry->key);
    // The name is looked up in `skip`, not in `tags`, so repeated entries within one dictionary
    // are all added.
    if (!name || (skip && skip->Has(name)) || !entry->value) continue;
    AddSplittingTotals(tags, name, TextOf(entry->value));
  }
}

// Null for a codec not listed, which makes OfferPictures fall back on the stream's own "mimetype"
// entry.
const char* MimeOf(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_MJPEG:
      return "image/jpeg";
    case AV_CODEC_ID_PNG:
      return "image/png";
    case AV_CODEC_ID_GIF:
      return "image/gif";
    case AV_CODEC_ID_BMP:
      return "image/bmp";
    case AV_CODEC_ID_TIFF:
      return "image/tiff";
    case AV_CODEC_ID_WEBP:
      return "image/webp";
    default:
      return nullptr;
  }
}

// FFmpeg puts the type's name in the picture stream's "comment" entry; its index in the table is
// the ID3v2 type number, so "Cover (front)" gives 3. A missing or unlisted name gives the front
// cover.
std::uint32_t PictureTypeOf(const AVDictionary* metadata) {
  if (const AVDictionaryEntry* e = av_dict_get(metadata, "comment", nullptr, 0)) {
    for (std::uint32_t t = 0; t < sizeof kPictureTypes / sizeof kPictureTypes[0]; ++t) {
      if (EqualsIgnoreAsciiCase(e->value, kPictureTypes[t])) return t;
    }
  }
  return kFrontCover;
}

void OfferPictures(const AVFormatContext& context, TagSet& tags) {
  for (unsigned i = 0; i < context.nb_streams; ++i) {
    const AVStream& stream = *context.streams[i];
    if (!(stream.disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
    const AVPacket& packet = stream.attached_pic;
    // Size is checked before the bytes are copied, so a picture over the cap costs no memory here.
    if (!packet.data || packet.size <= 0 || static_cast<std::size_t>(packet.size) > kPictureCap)
      continue;
    const std::uint32_t type = PictureTypeOf(stream.metadata);
    // Asked before the picture is built, to spare copying bytes the set would not take.
    if (!tags.WantsPicture(type)) continue;
    TagPicture picture;
    picture.type = type;
    // A picture whose kind nothing names is not offered.
    const char* mime = MimeOf(stream.codecpar->codec_id);
    const AVDictionaryEntry* given = av_dict_get(stream.metadata, "mimetype", nullptr, 0);
    // The codec's type wins over the stated one, which counts only when it begins with "image/".
    if (!mime && given && std::strncmp(given->value, "image/", 6) == 0) mime = given->value;
    if (!mime) continue;
    picture.mime = mime;
    if (const AVDictionaryEntry* title = av_dict_get(stream.metadata, "title", nullptr, 0))
      picture.description = TextOf(title->value);
    // A negative size becomes 0 first; converted directly, -1 would turn into 4294967295.
    picture.width = static_cast<std::uint32_t>(std::max(stream.codecpar->width, 0));
    picture.height = static_cast<std::uint32_t>(std::max(stream.codecpar->height, 0));
    picture.data.assign(reinterpret_cast<const char*>(packet.data),
                        static_cast<std::size_t>(packet.size));
    tags.OfferPicture(std::move(picture));
  }
}

}  // namespace

// The first matching row decides. Null tells AddFields to leave the entry out.
const char* VorbisNameOfAvKey(const char* key) {
  if (!key) return nullptr;
  for (const KeyName& k : kKeys) {
    if (EqualsIgnoreAsciiCase(key, k.av)) return k.vorbis;
  }
  // ID3v2 lyrics come as "lyrics-" and their language.
  if (std::strncmp(key, "lyrics-", 7) == 0) return "LYRICS";
  return nullptr;
}

TagSet TagSetOfAv(const AVFormatContext& context, int audioStream) {
  TagSet tags;
  AddFields(context.metadata, tags, nullptr);
  // An index of -1, or one past the streams, leaves the file's fields alone to stand.
  if (audioStream >= 0 && static_cast<unsigned>(audioStream) < context.nb_streams) {
    // A copy, because `tags` grows while the stream's fields are added: checked against `tags`
    // itself, the second of two ARTIST entries in the stream would be dropped because of the
    // first.
    const TagSet fromFile = tags;
    AddFields(context.streams[audioStream]->metadata, tags, &fromFile);
  }
  OfferPictures(context, tags);
  return tags;
}

}  // namespace tarnwick
