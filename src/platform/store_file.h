// Reading and replacing a small per-user settings file whole.
#pragma once

#include <string>

#include "platform/store_status.h"

namespace tarnwick {

// Far more than a settings file ever holds; a bigger file is not one.
inline constexpr std::size_t kMaxStoreFileSize = 64u << 20;

// Reads the whole file. Missing when it does not exist, Unreadable when it
// is not a regular file or cannot be read, Damaged when it is larger than
// kMaxStoreFileSize.
StoreStatus ReadStoreFile(const std::string& path, std::string& out);

// Ok when `path` does not exist or may be replaced; WriteFailed, naming the
// file, when its mode makes it read-only (or it cannot be written by us):
// such a file is left as it is.
StoreStatus StoreFileWritable(const std::string& path);

// Creates `folder` when needed, writes `bytes` to a new file in it, flushes
// it to disk and renames it over `path`, which keeps its permission bits. A
// read-only `path` is refused (StoreFileWritable). The temporary file is
// removed on every failure, and `path` is then unchanged.
StoreStatus ReplaceStoreFile(const std::string& folder, const std::string& path,
                             const std::string& bytes);

// Renames `path` to the first free "<path>.damaged-N", whose path goes to
// `aside` when given.
StoreStatus MoveStoreFileAside(const std::string& path, std::string* aside = nullptr);

}  // namespace tarnwick
