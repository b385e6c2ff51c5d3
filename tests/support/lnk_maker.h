// Writes Windows shell shortcuts (.lnk) from the file format's documented
// layout: a 76-byte header, an optional LinkInfo with the local base path,
// and an optional Unicode relative path.
#pragma once

#include <string>

namespace tarnwick::test {

// Builds the bytes of a shortcut. Either path may be empty (then absent).
// Paths are ASCII or Latin-1.
std::string MakeShortcutBytes(const std::string& relativePath, const std::string& localPath);
bool WriteShortcut(const std::string& file, const std::string& relativePath,
                   const std::string& localPath);

}  // namespace tarnwick::test
