#include "engine/output_policy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "engine/format_registry.h"
#include "platform/files.h"
#include "platform/temp_target.h"

namespace tarnwick {
namespace {

// True when any directory entry has that name, also a dangling link.
bool NameTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// `text` without its last 4 characters: every admitted source's extension
// is a dot and three characters.
std::string DropExtension(std::string_view text) {
  return std::string(text.substr(0, text.size() >= 4 ? text.size() - 4 : 0));
}

// The folder part of `source` as a relative path ending in '/', rebuilt below
// the output folder: empty and "." parts dropped, ".." taken back within the
// path, so the result never leaves the output folder. Empty for a bare name.
std::string MirroredFolder(std::string_view source) {
  const auto slash = source.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  std::vector<std::string_view> parts;
  std::string_view rest = source.substr(0, slash);
  while (!rest.empty()) {
    const auto next = rest.find('/');
    const std::string_view part = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string folder;
  for (const auto part : parts) {
    folder.append(part);
    folder += '/';
  }
  return folder;
}

// An existing target may be replaced only when it is a regular file that
// could be opened for writing; it is opened without truncating and closed.
bool ExistingTargetWritable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

const char* TargetExtension(AudioFormat target) {
  const FormatRow* row = FormatOf(target);
  return row ? row->extension : "";
}

bool EnsureFolder(const std::string& path, bool create) {
  if (IsFolder(path)) return true;
  return create && CreateFolderChain(path);
}

bool CreateFolderChain(const std::string& path) {
  // Each prefix before a '/' must be a folder or be made one. An empty
  // prefix (the root, or a doubled '/') is already there.
  auto makeFolder = [](const std::string& prefix) {
    if (prefix.empty()) return true;
    if (FileExists(prefix)) return IsFolder(prefix);
    if (::mkdir(prefix.c_str(), 0777) == 0) return true;
    return errno == EEXIST && IsFolder(prefix);
  };
  if (path.empty()) return false;
  std::size_t start = 0;
  for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
    if (!makeFolder(path.substr(0, slash))) return false;
  }
  // Nothing after the last '/': done. Otherwise the last part too.
  return start == path.size() || makeFolder(path);
}

bool MakeTargetPath(SourceEntry& entry, AudioFormat target, const ConvOptions& options,
                    std::string& status) {
  TempTarget probe;  // removed again when it goes
  return DecideTargetPath(entry, target, options, HeldTargetNames(), probe, status) ==
         TargetDecision::Decided;
}

TargetDecision DecideTargetPath(SourceEntry& entry, AudioFormat target, const ConvOptions& options,
                                const HeldTargetNames& held, TempTarget& temp,
                                std::string& status) {
  const auto taken = [&held](const std::string& path) {
    return NameTaken(path) || held.Held(path);
  };
  std::string base;
  if (options.DestOutputFolderOpt == DEST_SPECIFIED_FOLDER) {
    const std::string& folder = options.DestSpecifiedFolder;
    if (folder.empty() || !EnsureFolder(folder, true)) {
      status = FailedToCreateFolderText(folder);
      return TargetDecision::Refused;
    }
    const std::string_view name = FileNamePart(entry.m_path);
    base = folder;
    if (base.back() != '/') base += '/';
    if (options.CreateDirs != 0) {
      base += MirroredFolder(entry.m_path);
      if (!EnsureFolder(base, true)) {
        status = FailedToCreateFolderText(base);
        return TargetDecision::Refused;
      }
    }
    base += DropExtension(name);
  } else {
    base = DropExtension(entry.m_path);  // next to the source; no folder is made
  }

  const std::string extension = TargetExtension(target);
  std::string candidate = base + extension;
  const bool exists = taken(candidate);
  if (exists) {
    if (options.TargetExistsOpt == TARGET_OVERWRITE) {
      // Asked of the file system, so every spelling of the source counts.
      if (SameFile(candidate, entry.m_path)) {
        status = kSameAsOriginalText;
        return TargetDecision::Refused;
      }
      // Replacing must follow the running row's file, as one at a time.
      if (held.Held(candidate)) return TargetDecision::Busy;
    } else if (options.TargetExistsOpt == TARGET_SKIP) {
      status = kTargetExistsSkippedText;
      return TargetDecision::Refused;
    } else {
      for (unsigned n = 1;; ++n) {
        candidate = base + "_" + std::to_string(n) + extension;
        if (!taken(candidate)) break;
      }
    }
  }

  // Prove the target can be written without touching a file of that name:
  // an existing one must open for writing, and the folder must accept a new
  // file (the temporary one in `temp`).
  const bool replacing = exists && options.TargetExistsOpt == TARGET_OVERWRITE;
  if ((replacing && !ExistingTargetWritable(candidate)) || !temp.Create(candidate)) {
    status = FailedToCreateFileText(candidate);
    return TargetDecision::Refused;
  }

  entry.m_targetPath = candidate;
  return TargetDecision::Decided;
}

}  // namespace tarnwick
