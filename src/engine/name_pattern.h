// A naming pattern for targets, such as "<artist>/<album>/<track> - <title>":
// each placeholder takes a field of the source's tag, each '/' makes a folder
// below the output folder. The values are made safe as names: they can
// neither add a folder nor climb out of the output folder, and no part of
// the path is longer than a file system allows.
//
// Placeholders (any case): <artist>, <albumartist> (the artist when there is
// none), <album>, <title>, <track> (two digits at least), <disc>, <year>,
// <genre>, <filename> (the source's name without its extension). Any other
// text, "<" and ">" included, is taken as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tags/tag_set.h"

namespace tarnwick {

class NamePattern {
 public:
  explicit NamePattern(std::string_view pattern);

  // No pattern: targets keep their sources' names.
  bool Empty() const { return m_parts.empty(); }
  // True when a placeholder needs the source's tag.
  bool NeedsTags() const { return m_needsTags; }

  // The parts of the target's path below the output folder for a source of
  // `tags` whose name without extension is `fileName`: the folders, then
  // the stem of the file name (never empty). An empty artist, album or
  // title gives "Unknown Artist", "Unknown Album", or the file name
  // ("Unknown Title" when that is empty too); an empty track, disc, year or
  // genre gives nothing, and the separator after it (or before it, at the
  // end of a part) goes with it. Each part is at most `nameMax` bytes, cut
  // between characters; a folder part that comes out empty is left out.
  std::vector<std::string> Expand(const TagSet& tags, std::string_view fileName,
                                  std::size_t nameMax = 255) const;

  struct Token {
    bool placeholder = false;
    std::string text;  // the literal text, or the placeholder's name in lower case
  };

 private:
  std::vector<std::vector<Token>> m_parts;  // per '/'-separated part
  bool m_needsTags = false;
};

// `text` made safe as (part of) one file name: '/', NUL and control
// characters become '_', leading dots and spaces and trailing dots and
// spaces are removed. So no value is ".", "..", hidden, or a path.
std::string SafeNamePart(std::string_view text);

// Shortens `parts` (the folders and stem of a path below `folder`, joined by
// '/', followed by `reserve` more bytes for an extension and a number) until
// the whole path, and the path of the temporary file the target is written
// under beside it (TempTarget), fit the system's limit for a path: the
// longest parts are cut first, down to the length of the next longest,
// between characters. False when even parts of one byte do not fit.
bool FitPathLimit(std::size_t folderBytes, std::vector<std::string>& parts, std::size_t reserve);

}  // namespace tarnwick
