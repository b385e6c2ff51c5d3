/*
 * Translates field names between Vorbis comments, ID3v2 frames and RIFF INFO ids, and sorts out
 * fields that need special handling. The four table lookups go through FindBy, which searches one
 * column and hands back the row from which the wanted column is read. Comment descriptions have a
 * small table of their own, and encoding and loudness fields are recognised by name or prefix.
 * AddSplittingTotals and JoinedNumber convert between "n/total" and separate number and total
 * fields.
 */
#include "tags/tag_field_map.h"

#include "platform/text.h"
#include "tags/tag_set.h"

namespace tarnwick {

// Searches take the first matching row, so an id repeated in a column would resolve to the earlier
// one. A null cell means that the form has no id for the field.
const TagFieldName kTagFieldNames[] = {
    {"TITLE", "TIT2", "INAM"},
    {"ARTIST", "TPE1", "IART"},
    {"ALBUM", "TALB", "IPRD"},
    {"DATE", "TDRC", "ICRD"},
    {"GENRE", "TCON", "IGNR"},
    {"COMMENT", "COMM", "ICMT"},
    {"TRACKNUMBER", "TRCK", "ITRK"},
    {"ALBUMARTIST", "TPE2", nullptr},
    {"DISCNUMBER", "TPOS", nullptr},
    {"COMPOSER", "TCOM", "IMUS"},
    {"LYRICIST", "TEXT", "IWRI"},
    {"CONDUCTOR", "TPE3", nullptr},
    {"REMIXER", "TPE4", nullptr},
    {"GROUPING", "TIT1", nullptr},
    {"SUBTITLE", "TIT3", nullptr},
    {"COPYRIGHT", "TCOP", "ICOP"},
    {"ENCODEDBY", "TENC", "ITCH"},
    {"ENCODER", "TSSE", "ISFT"},
    {"LANGUAGE", "TLAN", "ILNG"},
    {"BPM", "TBPM", nullptr},
    {"ISRC", "TSRC", "ISRC"},
    {"LABEL", "TPUB", nullptr},
    {"MOOD", "TMOO", nullptr},
    {"ORIGINALDATE", "TDOR", nullptr},
    {"RELEASEDATE", "TDRL", nullptr},
    {"COMPILATION", "TCMP", nullptr},
    {"MEDIA", "TMED", "IMED"},
    {"TITLESORT", "TSOT", nullptr},
    {"ARTISTSORT", "TSOP", nullptr},
    {"ALBUMSORT", "TSOA", nullptr},
    {"ALBUMARTISTSORT", "TSO2", nullptr},
    {"COMPOSERSORT", "TSOC", nullptr},
    {"LYRICS", "USLT", nullptr},
    {"KEYWORDS", nullptr, "IKEY"},
    {"PRODUCER", nullptr, "IPRO"},
    {"ENGINEER", nullptr, "IENG"},
};
// Computed here because the header declares the array without its size.
const std::size_t kTagFieldNameCount = sizeof kTagFieldNames / sizeof kTagFieldNames[0];

namespace {

// `pick` chooses the column to search. Null cells are skipped, since they cannot be compared as
// text. The returned row belongs to the static table and stays valid.
template <typename Pick>
const TagFieldName* FindBy(std::string_view name, Pick pick) {
  for (const TagFieldName& n : kTagFieldNames) {
    const char* candidate = pick(n);
    if (candidate && EqualsIgnoreAsciiCase(candidate, name)) return &n;
  }
  return nullptr;
}

}  // namespace

const char* VorbisNameOfId3v2(std::string_view frameId) {
  const TagFieldName* n = FindBy(frameId, [](const TagFieldName& e) { return e.id3v2; });
  return n ? n->vorbis : nullptr;
}

const char* VorbisNameOfRiff(std::string_view infoId) {
  const TagFieldName* n = FindBy(infoId, [](const TagFieldName& e) { return e.riff; });
  return n ? n->vorbis : nullptr;
}

// Null has two causes: the name has no row, or its row has no frame. "KEYWORDS" finds a row but
// still gives null, while RiffIdOf gives "IKEY" for it.
const char* Id3v2FrameOf(std::string_view vorbisName) {
  const TagFieldName* n = FindBy(vorbisName, [](const TagFieldName& e) { return e.vorbis; });
  return n ? n->id3v2 : nullptr;
}

const char* RiffIdOf(std::string_view vorbisName) {
  const TagFieldName* n = FindBy(vorbisName, [](const TagFieldName& e) { return e.vorbis; });
  return n ? n->riff : nullptr;
}

namespace {

struct DescribedComment {
  const char* vorbis;
  const char* description;
};

// iTunes' loudness and gapless-album flags. Its iTunSMPB (the encoder's
// delay and padding) is left out: a new encoding has its own.
constexpr DescribedComment kDescribedComments[] = {
    {"ITUNNORM", "iTunNORM"},
    {"ITUNPGAP", "iTunPGAP"},
};

}  // namespace

// Descriptions must match exactly, case included, whereas the way back in CommentDescriptionOf
// accepts the Vorbis name in any case.
const char* VorbisNameOfCommentDescription(std::string_view description) {
  for (const DescribedComment& c : kDescribedComments) {
    if (description == c.description) return c.vorbis;
  }
  return nullptr;
}

const char* CommentDescriptionOf(std::string_view vorbisName) {
  for (const DescribedComment& c : kDescribedComments) {
    if (EqualsIgnoreAsciiCase(vorbisName, c.vorbis)) return c.description;
  }
  return nullptr;
}

namespace {

// How encoders and taggers name the encoder and its settings: the common
// name, Picard's and ID3v2 TSSE's settings, Matroska's, opusenc's options,
// and the Vorbis comment proposal's ENCODING.
constexpr const char* kEncodingFields[] = {"ENCODER",         "ENCODERSETTINGS",
                                           "ENCODER_SETTINGS", "ENCODER_OPTIONS",
                                           "ENCODEROPTIONS",   "ENCODING"};

// The size test turns away texts shorter than the prefix; a text equal to the prefix counts as
// starting with it.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// Whole names are compared, so a longer name that merely begins with "ENCODER" is not caught
// unless it is listed.
bool IsEncodingField(std::string_view vorbisName) {
  for (const char* name : kEncodingFields) {
    if (EqualsIgnoreAsciiCase(vorbisName, name)) return true;
  }
  return false;
}

bool IsReplayGainField(std::string_view vorbisName) {
  return StartsWithIgnoringCase(vorbisName, "REPLAYGAIN_");
}

// ITUNNORM is compared whole because it is a single field, while the other two are families that
// share a prefix.
bool IsLoudnessField(std::string_view vorbisName) {
  return IsReplayGainField(vorbisName) || StartsWithIgnoringCase(vorbisName, "R128_") ||
         EqualsIgnoreAsciiCase(vorbisName, "ITUNNORM");
}

// Splits at the first slash only and trims nothing: "3/12/x" gives "3" and "12/x", and "3/" gives
// "3" and an empty total.
std::pair<std::string, std::string> SplitNumberPair(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return {std::string(text), std::string()};
  return {std::string(text.substr(0, slash)), std::string(text.substr(slash + 1))};
}

namespace {

// Null also tells AddSplittingTotals that the key holds no number pair, so a slash in a title such
// as "A/B" is left alone.
const char* TotalKeyOf(std::string_view numberKey) {
  if (EqualsIgnoreAsciiCase(numberKey, "TRACKNUMBER")) return "TRACKTOTAL";
  if (EqualsIgnoreAsciiCase(numberKey, "DISCNUMBER")) return "DISCTOTAL";
  return nullptr;
}

}  // namespace

void AddSplittingTotals(TagSet& tags, std::string_view key, std::string_view value) {
  const char* totalKey = TotalKeyOf(key);
  if (!totalKey) {
    tags.Add(key, value);
    return;
  }
  const auto [number, total] = SplitNumberPair(value);
  tags.Add(key, number);
  // A total already in the set wins: with TRACKTOTAL "10" present, "3/12" adds the number "3" and
  // leaves "10" in place.
  if (!tags.Has(totalKey)) tags.Add(totalKey, total);
}

std::string JoinedNumber(const TagSet& tags, std::string_view numberKey,
                         std::string_view totalKey) {
  std::string number = tags.First(numberKey);
  const std::string total = tags.First(totalKey);
  // "3" and "12" give "3/12", while "3/10" keeps its own total. An empty number stays empty
  // whatever the total, so a bare "/12" is never produced.
  if (!number.empty() && !total.empty() && number.find('/') == std::string::npos)
    number += "/" + total;
  return number;
}

}  // namespace tarnwick
