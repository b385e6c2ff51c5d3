// A target's path taken apart as its folder, the stem of its file name and
// its extension, and the names that automatic renaming tries: "stem.ext",
// then "stem_1.ext", "stem_2.ext", ... Each name is kept within the folder's
// limit for one file name by shortening the stem between two characters, so
// that a number always fits.
#pragma once

#include <cstddef>
#include <string>

#include "platform/files.h"

namespace tarnwick {

class TargetName {
 public:
  // The longest file name most Linux file systems hold, in bytes.
  static constexpr std::size_t kDefaultNameMax = tarnwick::kDefaultNameMax;

  TargetName() = default;
  // `folder` is empty or ends in '/'; `extension` begins with its dot.
  TargetName(std::string folder, std::string stem, std::string extension,
             std::size_t nameMax = kDefaultNameMax);

  // The path of the name with `number` (0: the name without a number).
  std::string Path(unsigned number) const;

  const std::string& Folder() const { return m_folder; }
  std::size_t NameMax() const { return m_nameMax; }

  // The longest file name the file system of `folder` (an existing folder)
  // holds, in bytes, at most kDefaultNameMax; kDefaultNameMax when it cannot
  // be asked.
  static std::size_t NameMaxOf(const std::string& folder);

 private:
  std::string m_folder, m_stem, m_extension;
  std::size_t m_nameMax = kDefaultNameMax;
};

}  // namespace tarnwick
