// Source files with tags of every form, made with the tag library (never
// with the program's own writers), and the tag of a target read back.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tags/tag_set.h"

namespace tarnwick::test {

// An ID3v2 tag (major version 3 or 4) of the given frames, rendered by the
// tag library: `texts` maps frame ids to texts ("COMM" a comment; "COMM:d"
// and "TXXX:d" those frames with the description d), then the pictures as
// APIC frames.
std::string RenderId3v2(int version, const std::map<std::string, std::string>& texts,
                        const std::vector<TagPicture>& pictures = {});

// The bytes of an image-like picture of `size` bytes from `seed`.
TagPicture MakePicture(std::size_t size, std::uint32_t type, char seed);

// The ID3v2 tag at the start of an MP3 file, read by the tag library: frame
// id to its texts joined with " | "; APIC frames as pictures. Null when the
// file has no ID3v2 tag. `version` receives the tag's major version. A
// comment with a description is the text of "COMM:" and its description.
struct ReadBackId3v2 {
  int version = 0;
  std::map<std::string, std::string> texts;
  std::map<std::string, std::string> userTexts;  // TXXX description -> text
  std::vector<TagPicture> pictures;
};
std::optional<ReadBackId3v2> ReadMp3Id3v2(const std::string& path);

}  // namespace tarnwick::test
