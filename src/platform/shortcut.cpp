#include "platform/shortcut.h"

#include <liblnk.h>

#include <cstdint>
#include <vector>

#include "platform/files.h"

namespace tarnwick {
namespace {

// Longest path accepted from a shortcut, in bytes.
constexpr std::size_t kMaxLinkPath = 4096;

using SizeFn = int (*)(liblnk_file_t*, size_t*, liblnk_error_t**);
using TextFn = int (*)(liblnk_file_t*, uint8_t*, size_t, liblnk_error_t**);

// One UTF-8 string field of the link, or empty when absent or unreadable.
std::string ReadField(liblnk_file_t* file, SizeFn sizeFn, TextFn textFn) {
  liblnk_error_t* error = nullptr;
  size_t size = 0;
  std::string text;
  if (sizeFn(file, &size, &error) == 1 && size > 1 && size <= kMaxLinkPath) {
    std::vector<uint8_t> buffer(size);
    if (textFn(file, buffer.data(), buffer.size(), &error) == 1) {
      text.assign(reinterpret_cast<const char*>(buffer.data()));
    }
  }
  liblnk_error_free(&error);
  return text;
}

// Shortcuts made on Windows separate folders with '\'.
std::string ToSlashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool ResolveShortcut(const std::string& path, std::string& result) {
  result.clear();
  liblnk_file_t* file = nullptr;
  liblnk_error_t* error = nullptr;
  if (liblnk_file_initialize(&file, &error) != 1) {
    liblnk_error_free(&error);
    return false;
  }
  std::string relative, local;
  if (liblnk_file_open(file, path.c_str(), LIBLNK_OPEN_READ, &error) == 1) {
    relative = ReadField(file, liblnk_file_get_utf8_relative_path_size,
                         liblnk_file_get_utf8_relative_path);
    local = ReadField(file, liblnk_file_get_utf8_local_path_size,
                      liblnk_file_get_utf8_local_path);
    liblnk_file_close(file, &error);
  }
  liblnk_error_free(&error);
  liblnk_file_free(&file, &error);
  liblnk_error_free(&error);

  std::vector<std::string> candidates;
  if (!relative.empty()) {
    const std::string rel = ToSlashes(relative);
    candidates.push_back(rel[0] == '/' ? rel : FolderOf(path) + "/" + rel);
  }
  if (!local.empty()) candidates.push_back(ToSlashes(local));
  for (const auto& candidate : candidates) {
    if (FileExists(candidate)) {
      result = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace tarnwick
