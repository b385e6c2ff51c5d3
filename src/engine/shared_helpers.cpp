/*
 * Cuts a path by searching backwards, returning views that live only as long as the caller's
 * characters.
 */
#include "engine/shared_helpers.h"

namespace tarnwick {
std::string_view FileNamePart(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view FileExtension(std::string_view path) {
  // Dots in folder names don't count: "a.b/c" gives an empty extension.
  const std::string_view name = FileNamePart(path);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

}  // namespace tarnwick
