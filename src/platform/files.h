// File-system queries on '/' paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// True when a file or a folder of that name exists (links are followed).
bool FileExists(const std::string& path);
// True when the path exists and is a folder.
bool IsFolder(const std::string& path);
// The full 64-bit size of a file, or nothing when it cannot be queried.
std::optional<std::uint64_t> GetFileSize(const std::string& path);
// True when both paths name the same existing file (same device and inode),
// however they are spelled.
bool SameFile(const std::string& a, const std::string& b);
// Removes a file; false when it could not be removed.
bool RemoveFile(const std::string& path);

// True when a file of `expectedBytes` bytes can be written at `path` as far
// as can be told before writing: within this process's file-size limit,
// within the largest file the folder's file system holds, and within the
// space free there now. Otherwise false with the limit that would be hit in
// `reason`. A limit that cannot be queried counts as no limit.
bool CanHold(const std::string& path, std::uint64_t expectedBytes, std::string& reason);

// The path a window showed as `shown`. A toolkit shows a name that is not
// UTF-8 with U+FFFD in place of its bytes, and hands that text back. Each
// part of `shown` that does not exist as it is is looked for among its
// folder's entries, compared as ShownForm gives them; the path is found when
// each such part matches exactly one entry. An existing `shown` is itself
// the answer; nothing when no single path matches. `shown` is absolute.
std::optional<std::string> FindPathShownAs(const std::string& shown);

// The longest file name most Linux file systems hold, in bytes.
inline constexpr std::size_t kDefaultNameMax = 255;

// The longest file name the file system of `folder` (an existing folder;
// empty for the current one) holds, in bytes, at most kDefaultNameMax;
// kDefaultNameMax when it cannot be asked.
std::size_t FolderNameMax(const std::string& folder);

// The text after the last '/' of `path`, or the whole path when it has none.
std::string_view FileNamePart(std::string_view path);

// The text from the last '.' of the file-name part to the end, dot included;
// empty when the file-name part has no dot.
std::string_view FileExtension(std::string_view path);

}  // namespace tarnwick
