/*
 * Stores loudness values as tags in finished audio files, by a normal save through TagLib or by
 * overwriting only the bytes a file already holds for its tags. Both public functions switch on
 * the tag style, and for Vorbis comments the file's first four bytes tell FLAC from Ogg. The
 * ReplayGain styles turn the values into name and text pairs first, so the container helpers only
 * set fields. The in-place helpers make their edits in memory and test the fit before the first
 * write, which is why kNoRoom can promise an unchanged file.
 */
#include "formats/loudness_tag_writer.h"

#include <FLAC/metadata.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <fstream>
#include <memory>
#include <utility>
#include <vector>

namespace tarnwick {
namespace {

constexpr const char kNotTagged[] = "the loudness tags could not be written";

using Pairs = std::vector<std::pair<const char*, std::string>>;

// The album pairs are added only when there is an album value. The setters touch just the names
// listed here, so without one any album tags already in the file stay.
Pairs ReplayGainPairs(const LoudnessValues& values) {
  Pairs pairs = {{"REPLAYGAIN_TRACK_GAIN", ReplayGainText(values.track.loudness)},
                 {"REPLAYGAIN_TRACK_PEAK", ReplayPeakText(values.track.peak)}};
  if (values.album) {
    pairs.emplace_back("REPLAYGAIN_ALBUM_GAIN", ReplayGainText(values.album->loudness));
    pairs.emplace_back("REPLAYGAIN_ALBUM_PEAK", ReplayPeakText(values.album->peak));
  }
  return pairs;
}

// The encoding is named because TagLib otherwise takes a std::string as Latin-1.
TagLib::String Utf8(const std::string& text) { return TagLib::String(text, TagLib::String::UTF8); }

void SetComments(TagLib::Ogg::XiphComment& comment, const Pairs& pairs) {
  // The last argument makes addField drop existing fields of that name first, so repeated tags end
  // as one.
  for (const auto& [key, value] : pairs) comment.addField(key, Utf8(value), true);
}

// Opus players apply R128 gains on top of the header's output gain; the
// ReplayGain names do not belong in an Opus file (they would be applied
// twice by some players), so any carried over from the source go.
void SetOpusComments(TagLib::Ogg::XiphComment& comment, const LoudnessValues& values) {
  for (const char* key : {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK",
                          "REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK"})
    comment.removeFields(key);
  comment.addField("R128_TRACK_GAIN", Utf8(R128GainText(values.track.loudness)), true);
  // Without an album value an old album gain is removed, whereas the ReplayGain styles leave old
  // album tags alone.
  if (values.album)
    comment.addField("R128_ALBUM_GAIN", Utf8(R128GainText(values.album->loudness)), true);
  else
    comment.removeFields("R128_ALBUM_GAIN");
}

void SetTxxxFrames(TagLib::ID3v2::Tag& tag, const Pairs& pairs) {
  using TagLib::ID3v2::UserTextIdentificationFrame;
  for (const auto& [key, value] : pairs) {
    // Looking the frame up by its description lets a second run change the text instead of adding
    // another frame of the same name.
    UserTextIdentificationFrame* frame = UserTextIdentificationFrame::find(&tag, key);
    if (!frame) {
      frame = new UserTextIdentificationFrame(TagLib::String::UTF8);
      frame->setDescription(key);
      tag.addFrame(frame);  // the tag owns it
    }
    // setText replaces the value and keeps the description, so new and found frames can share this
    // step.
    frame->setText(Utf8(value));
  }
}

std::string Magic(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char bytes[4] = {};
  in.read(bytes, sizeof bytes);
  // A missing or short file gives fewer than four characters, which compares unequal to any
  // four-byte magic and needs no error path.
  return std::string(bytes, static_cast<std::size_t>(in.gcount()));
}

Status Saved(bool saved) {
  return saved ? Status::Ok() : Status::Fail(Status::Code::WriteFailed, kNotTagged);
}

// A file that cannot be opened gives the same code and text as a failed save.
Status Unreadable() { return Status::Fail(Status::Code::WriteFailed, kNotTagged); }

// The FLAC file's comments changed by libFLAC's metadata chain, written
// only where the chain fits the blocks it read (padding taken up or given
// back): the blocks are overwritten in place.
InPlaceResult FlacCommentsInPlace(const std::string& path, const Pairs& pairs) {
  const std::unique_ptr<FLAC__Metadata_Chain, decltype(&FLAC__metadata_chain_delete)> chain(
      FLAC__metadata_chain_new(), &FLAC__metadata_chain_delete);
  // Failures up to the write below return kNoRoom, since only the chain in memory has changed by
  // then.
  if (!chain || !FLAC__metadata_chain_read(chain.get(), path.c_str())) return InPlaceResult::kNoRoom;
  // Declared after the chain so that it is destroyed before the chain it points into.
  const std::unique_ptr<FLAC__Metadata_Iterator, decltype(&FLAC__metadata_iterator_delete)> it(
      FLAC__metadata_iterator_new(), &FLAC__metadata_iterator_delete);
  if (!it) return InPlaceResult::kNoRoom;
  FLAC__metadata_iterator_init(it.get(), chain.get());
  FLAC__StreamMetadata* comments = nullptr;
  // The iterator starts on the first block, so the type is tested before moving on. The block
  // returned still belongs to the chain: edits to it are what gets written, and it must not be
  // freed here.
  do {
    if (FLAC__metadata_iterator_get_block_type(it.get()) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
      comments = FLAC__metadata_iterator_get_block(it.get());
  } while (!comments && FLAC__metadata_iterator_next(it.get()));
  if (!comments) return InPlaceResult::kNoRoom;
  for (const auto& [key, value] : pairs) {
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    // The entry is allocated by libFLAC. The arguments true and false replace every comment of
    // that name and hand the entry over without copying it.
    if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, key,
                                                                         value.c_str()) ||
        !FLAC__metadata_object_vorbiscomment_replace_comment(comments, entry, true, false))
      return InPlaceResult::kNoRoom;
  }
  // Has to come before the write and use the same padding flag, because the write would otherwise
  // rebuild the whole file through a temporary one. For example, comments that grow by 40 bytes
  // fit when a last padding block of 1000 bytes can shrink to 960.
  if (FLAC__metadata_chain_check_if_tempfile_needed(chain.get(), true))
    return InPlaceResult::kNoRoom;
  // A failure here may come after bytes have been changed, so it is kFailed and not kNoRoom.
  return FLAC__metadata_chain_write(chain.get(), true, false) ? InPlaceResult::kDone
                                                              : InPlaceResult::kFailed;
}

// The MP3 file's ID3v2 tag with the TXXX frames set, saved only when the
// tag the library renders (its padding taken up) is as long as the one it
// replaces: the library then overwrites those bytes alone.
InPlaceResult Id3v2InPlace(const std::string& path, const Pairs& pairs) {
  TagLib::MPEG::File file(TagLib::FileName(path.c_str()), false);
  // Only a tag already in the file has bytes to overwrite. A tag with a footer is turned down, as
  // its complete size counts the footer as well.
  if (!file.isValid() || !file.hasID3v2Tag() || file.ID3v2Tag()->header()->footerPresent())
    return InPlaceResult::kNoRoom;
  TagLib::ID3v2::Tag& tag = *file.ID3v2Tag();
  // Taken before rendering, which updates the size in the header.
  const unsigned int before = tag.header()->completeTagSize();
  SetTxxxFrames(tag, pairs);
  // Rendered in the version that is saved below, since another version could differ in length. A
  // tag of 2058 bytes must come out as 2058 again, or the audio after it would have to move.
  if (tag.render(TagLib::ID3v2::v4).size() != before) return InPlaceResult::kNoRoom;
  return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4,
                   TagLib::File::DoNotDuplicate)
             ? InPlaceResult::kDone
             : InPlaceResult::kFailed;
}

}  // namespace

InPlaceResult WriteLoudnessTagsInPlace(const std::string& path, LoudnessTagStyle style,
                                       const LoudnessValues& values) {
  switch (style) {
    case LoudnessTagStyle::kVorbisComment:
      // Ogg Vorbis shares this style but is turned away here, as is a file that cannot be read.
      if (Magic(path) != "fLaC") return InPlaceResult::kNoRoom;
      return FlacCommentsInPlace(path, ReplayGainPairs(values));
    case LoudnessTagStyle::kId3v2Txxx:
      return Id3v2InPlace(path, ReplayGainPairs(values));
    // kNone gives kNoRoom here, while WriteLoudnessTags reports Ok for it.
    case LoudnessTagStyle::kNone:
    case LoudnessTagStyle::kOpusR128:
      break;
  }
  return InPlaceResult::kNoRoom;
}

Status WriteLoudnessTags(const std::string& path, LoudnessTagStyle style,
                         const LoudnessValues& values) {
  const TagLib::FileName name(path.c_str());
  switch (style) {
    case LoudnessTagStyle::kNone:
      return Status::Ok();
    case LoudnessTagStyle::kVorbisComment: {
      if (Magic(path) == "fLaC") {
        TagLib::FLAC::File file(name, false);
        if (!file.isValid()) return Unreadable();
        // The argument true creates the comment block when the file has none, so the reference is
        // valid.
        SetComments(*file.xiphComment(true), ReplayGainPairs(values));
        return Saved(file.save());
      }
      TagLib::Ogg::Vorbis::File file(name, false);
      if (!file.isValid() || !file.tag()) return Unreadable();
      SetComments(*file.tag(), ReplayGainPairs(values));
      return Saved(file.save());
    }
    case LoudnessTagStyle::kOpusR128: {
      TagLib::Ogg::Opus::File file(name, false);
      if (!file.isValid() || !file.tag()) return Unreadable();
      SetOpusComments(*file.tag(), values);
      return Saved(file.save());
    }
    case LoudnessTagStyle::kId3v2Txxx: {
      TagLib::MPEG::File file(name, false);
      if (!file.isValid()) return Unreadable();
      // As with FLAC, true makes an ID3v2 tag when the file lacks one.
      SetTxxxFrames(*file.ID3v2Tag(true), ReplayGainPairs(values));
      // Only the ID3v2 tag is written: an ID3v1 record stays as it is and
      // is not made where there was none.
      return Saved(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4,
                             TagLib::File::DoNotDuplicate));
    }
  }
  // Reached only with a value outside the enumeration, as each case returns.
  return Unreadable();
}

}  // namespace tarnwick
