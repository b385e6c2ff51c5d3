/*
 * Turns a tag set into bytes for two containers. For MP3, fields become comment, lyrics, text or
 * user text frames of a TagLib tag, the picture follows as a frame of its own, and the tag is
 * rendered in memory. For WAV, fields that have a RIFF id are appended one after another to a
 * string that starts with INFO. Both paths take the fields in the set's order.
 */
#include "formats/tag_writer.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <cstdint>
#include <cstring>

#include "platform/text.h"
#include "tags/tag_field_map.h"

namespace tarnwick {
namespace {

TagLib::String Text(const std::string& utf8) { return TagLib::String(utf8, TagLib::String::UTF8); }

TagLib::StringList Texts(const std::vector<std::string>& values) {
  TagLib::StringList list;
  for (const std::string& v : values) list.append(Text(v));
  return list;
}

bool Is(const std::string& key, const char* name) { return EqualsIgnoreAsciiCase(key, name); }

// The branches run from special to general and each ends in continue, so a field gives at most one
// frame. The tag owns the frames added to it, so none is deleted here. Comments and lyrics write
// only the first value and need at least one to be there.
void AddId3v2Frames(TagLib::ID3v2::Tag& tag, const TagSet& tags) {
  using namespace TagLib::ID3v2;
  constexpr auto kUtf8 = TagLib::String::UTF8;
  for (const TagSet::Field& f : tags.Fields()) {
    const std::string& key = f.key;
    if (Is(key, "TRACKTOTAL") || Is(key, "DISCTOTAL")) {
      // joined to the number below; alone it has no frame of its own
      const char* number = Is(key, "TRACKTOTAL") ? "TRACKNUMBER" : "DISCNUMBER";
      // JoinedNumber brings the total in where the number's own frame is built; a frame here would
      // state it twice.
      if (tags.Has(number)) continue;
    }
    const char* description = CommentDescriptionOf(key);
    if (Is(key, "COMMENT") || description) {
      auto* frame = new CommentsFrame(kUtf8);
      frame->setLanguage("eng");
      if (description) frame->setDescription(description);
      frame->setText(Text(f.values.front()));
      tag.addFrame(frame);
      continue;
    }
    if (Is(key, "LYRICS")) {
      auto* frame = new UnsynchronizedLyricsFrame(kUtf8);
      frame->setLanguage("eng");
      frame->setText(Text(f.values.front()));
      tag.addFrame(frame);
      continue;
    }
    const char* id = Id3v2FrameOf(key);
    // A key with no id, or with one that is not a text frame's, goes on to the user text frame
    // below, which keeps the key as its description.
    if (id && id[0] == 'T') {
      auto* frame = new TextIdentificationFrame(TagLib::ByteVector(id, 4), kUtf8);
      if (Is(key, "TRACKNUMBER") || Is(key, "DISCNUMBER")) {
        const std::string total = Is(key, "TRACKNUMBER") ? "TRACKTOTAL" : "DISCTOTAL";
        frame->setText(Text(JoinedNumber(tags, key, total)));
      } else {
        frame->setText(Texts(f.values));
      }
      tag.addFrame(frame);
      continue;
    }
    auto* frame = new UserTextIdentificationFrame(kUtf8);
    frame->setDescription(Text(key));
    frame->setText(Texts(f.values));
    tag.addFrame(frame);
  }
  if (const auto& p = tags.Picture()) {
    auto* frame = new AttachedPictureFrame();
    frame->setTextEncoding(kUtf8);
    frame->setMimeType(Text(p->mime));
    frame->setDescription(Text(p->description));
    frame->setType(static_cast<AttachedPictureFrame::Type>(p->type & 0xFF));
    frame->setPicture(TagLib::ByteVector(p->data.data(), static_cast<unsigned int>(p->data.size())));
    tag.addFrame(frame);
  }
}

void Put32Le(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

}  // namespace

std::string RenderMp3Id3v2Tag(const TagSet& tags) {
  TagLib::ID3v2::Tag tag;
  AddId3v2Frames(tag, tags);
  if (tag.isEmpty()) return {};
  const TagLib::ByteVector bytes = tag.render(TagLib::ID3v2::v4);
  return std::string(bytes.data(), bytes.size());
}

std::string RenderWavInfoChunk(const TagSet& tags) {
  std::string info = "INFO";
  for (const TagSet::Field& f : tags.Fields()) {
    const char* id = RiffIdOf(f.key);
    if (!id) continue;
    std::string text = Is(f.key, "TRACKNUMBER") ? SplitNumberPair(f.values.front()).first
                                                : f.values.front();
    // The terminator is added before the size is taken and so is counted, while the pad byte is
    // not: "Song" is stored with size 5 and fills 6 bytes.
    text.push_back('\0');
    info.append(id, 4);
    Put32Le(info, static_cast<std::uint32_t>(text.size()));
    info += text;
    if (text.size() & 1) info.push_back('\0');
  }
  if (info.size() == 4) return {};
  return info;
}

}  // namespace tarnwick
