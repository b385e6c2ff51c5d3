/*
 * Renders ID3v2 tags with TagLib from plain maps and picture structs, and reads the tag of an MP3
 * file back into the same kind of maps and structs. Keys are four-character frame ids, with a
 * colon and a description where a comment needs one; TXXX frames come back in a map of their own,
 * keyed by description alone. Text crosses into and out of TagLib as UTF-8, whatever encoding the
 * frames store.
 */
#include "support/tag_maker.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

namespace tarnwick::test {
namespace {

// TagLib takes a std::string as Latin-1 unless told otherwise, which would turn the two bytes of
// an accented letter into two characters.
TagLib::String Utf8(const std::string& s) { return TagLib::String(s, TagLib::String::UTF8); }

}  // namespace

std::string RenderId3v2(int version, const std::map<std::string, std::string>& texts,
                        const std::vector<TagPicture>& pictures) {
  using namespace TagLib::ID3v2;
  // The tag owns the frames added to it and deletes them with itself, so the plain `new` calls
  // below need no delete.
  Tag tag;
  // Version 2.3 texts go in as UTF-16, as the tag library writes them there.
  const auto encoding = version == 4 ? TagLib::String::UTF8 : TagLib::String::UTF16;
  for (const auto& [id, text] : texts) {
    // "COMM:d" gives "d"; "COMM" and "COMM:" give an empty description.
    const std::string described = id.size() > 5 ? id.substr(5) : std::string();
    if (id.compare(0, 4, "COMM") == 0) {
      auto* frame = new CommentsFrame(encoding);
      frame->setLanguage("eng");
      frame->setDescription(Utf8(described));
      frame->setText(Utf8(text));
      tag.addFrame(frame);
      continue;
    }
    if (id.compare(0, 4, "TXXX") == 0) {
      auto* frame = new UserTextIdentificationFrame(encoding);
      frame->setDescription(Utf8(described));
      frame->setText(Utf8(text));
      tag.addFrame(frame);
      continue;
    }
    auto* frame = new TextIdentificationFrame(TagLib::ByteVector(id.c_str(), 4), encoding);
    frame->setText(Utf8(text));
    tag.addFrame(frame);
  }
  for (const TagPicture& p : pictures) {
    auto* frame = new AttachedPictureFrame();
    frame->setTextEncoding(encoding);
    frame->setMimeType(Utf8(p.mime));
    frame->setDescription(Utf8(p.description));
    frame->setType(static_cast<AttachedPictureFrame::Type>(p.type));
    frame->setPicture(TagLib::ByteVector(p.data.data(), static_cast<unsigned>(p.data.size())));
    tag.addFrame(frame);
  }
  const TagLib::ByteVector bytes = tag.render(version == 4 ? v4 : v3);
  return std::string(bytes.data(), bytes.size());
}

TagPicture MakePicture(std::size_t size, std::uint32_t type, char seed) {
  TagPicture p;
  p.type = type;
  p.mime = "image/png";
  p.description = "cover";
  p.data.resize(size);
  // The cast gives the same result whether char is signed or not. The arithmetic wraps at 32 bits,
  // and the top byte is used because the low bits of such a generator repeat quickly.
  std::uint32_t state = static_cast<unsigned char>(seed) * 2654435761u + 1;
  for (char& c : p.data) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return p;
}

std::optional<ReadBackId3v2> ReadMp3Id3v2(const std::string& path) {
  using namespace TagLib::ID3v2;
  TagLib::MPEG::File file(path.c_str(), false);
  if (!file.isValid() || !file.hasID3v2Tag()) return std::nullopt;
  Tag* tag = file.ID3v2Tag(false);
  ReadBackId3v2 out;
  out.version = static_cast<int>(tag->header()->majorVersion());
  for (const Frame* frame : tag->frameList()) {
    const TagLib::ByteVector id = frame->frameID();
    const std::string key(id.data(), id.size());
    // A comment without a description drops to the last branch and gets the bare key "COMM". When
    // two text frames share a key, the later one stays.
    if (const auto* pic = dynamic_cast<const AttachedPictureFrame*>(frame)) {
      TagPicture p;
      p.type = static_cast<std::uint32_t>(pic->type());
      p.mime = pic->mimeType().to8Bit(true);
      p.description = pic->description().to8Bit(true);
      p.data.assign(pic->picture().data(), pic->picture().size());
      out.pictures.push_back(std::move(p));
    } else if (const auto* comm = dynamic_cast<const CommentsFrame*>(frame);
               comm && !comm->description().isEmpty()) {
      out.texts[key + ":" + comm->description().to8Bit(true)] = comm->text().to8Bit(true);
    } else if (const auto* user = dynamic_cast<const UserTextIdentificationFrame*>(frame)) {
      // Field 0 of a TXXX frame is its description, so the text is field 1.
      const TagLib::StringList fields = user->fieldList();
      out.userTexts[user->description().to8Bit(true)] =
          fields.size() > 1 ? fields[1].to8Bit(true) : std::string();
    } else {
      out.texts[key] = frame->toString().to8Bit(true);
    }
  }
  return out;
}

}  // namespace tarnwick::test
