#include "platform/shortcut.h"

#include <liblnk.h>

#include <cstdint>
#include <fstream>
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

// Largest shortcut file accepted; real ones are a few kilobytes.
constexpr std::size_t kMaxLinkFile = 1 << 20;

std::uint32_t Le(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

// True when every size field of the shortcut's structures stays inside the
// file. liblnk allocates what a size field says before reading it, so a
// 100-byte file could otherwise make it ask for gigabytes.
bool SizesFit(const std::string& b) {
  constexpr std::size_t kHeader = 0x4C;
  if (b.size() < kHeader || Le(b, 0, 4) != kHeader) return false;
  const std::uint32_t flags = Le(b, 0x14, 4);
  std::size_t at = kHeader;
  const auto left = [&] { return b.size() - at; };
  if (flags & 0x1) {  // link target ID list
    if (left() < 2 || Le(b, at, 2) > left() - 2) return false;
    at += 2 + Le(b, at, 2);
  }
  if (flags & 0x2) {  // link info
    if (left() < 4) return false;
    const std::uint32_t size = Le(b, at, 4);
    if (size < 4 || size > left()) return false;
    at += size;
  }
  const std::size_t unitBytes = (flags & 0x80) ? 2 : 1;
  for (const std::uint32_t bit : {0x4u, 0x8u, 0x10u, 0x20u, 0x40u}) {  // string data
    if (!(flags & bit)) continue;
    if (left() < 2 || Le(b, at, 2) * unitBytes > left() - 2) return false;
    at += 2 + Le(b, at, 2) * unitBytes;
  }
  while (left() >= 4) {  // extra data blocks, ended by one smaller than 4 bytes
    const std::uint32_t size = Le(b, at, 4);
    if (size < 4) break;
    if (size > left()) return false;
    at += size;
  }
  return true;
}

bool ShortcutLooksSound(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes(kMaxLinkFile + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes.size() <= kMaxLinkFile && SizesFit(bytes);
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
  if (!ShortcutLooksSound(path)) return false;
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
