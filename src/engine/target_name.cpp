#include "engine/target_name.h"

#include <utility>

#include "platform/files.h"
#include "platform/text.h"

namespace tarnwick {

TargetName::TargetName(std::string folder, std::string stem, std::string extension,
                       std::size_t nameMax)
    : m_folder(std::move(folder)),
      m_stem(std::move(stem)),
      m_extension(std::move(extension)),
      m_nameMax(nameMax) {}

std::string TargetName::Path(unsigned number) const {
  const std::string suffix = (number == 0 ? std::string() : "_" + std::to_string(number)) + m_extension;
  // The stem gives way to the number and the extension; an extension that
  // alone exceeds the limit is left to the file system to refuse.
  const std::size_t room = m_nameMax > suffix.size() ? m_nameMax - suffix.size() : 0;
  return m_folder + std::string(Utf8Prefix(m_stem, room)) + suffix;
}

std::size_t TargetName::NameMaxOf(const std::string& folder) { return FolderNameMax(folder); }

}  // namespace tarnwick
