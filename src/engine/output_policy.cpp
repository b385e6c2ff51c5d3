#include "engine/output_policy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/format_registry.h"
#include "engine/name_pattern.h"
#include "engine/target_tagger.h"
#include "platform/files.h"

namespace tarnwick {
namespace {

// The most bytes automatic renaming adds to a name: "_" and a number.
constexpr std::size_t kNumberBytes = 11;

// True when any directory entry has that name, also a dangling link.
bool NameTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// `text` without its extension: the admitted one it ends with, else its
// last 4 characters.
std::string DropExtension(std::string_view text) {
  const std::size_t cut = SourceExtensionLength(text);
  return std::string(text.substr(0, text.size() >= cut ? text.size() - cut : 0));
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

bool CreateFolderChain(const std::string& path, std::vector<std::string>* made) {
  // Each prefix before a '/' must be a folder or be made one. An empty
  // prefix (the root, or a doubled '/') is already there.
  auto makeFolder = [made](const std::string& prefix) {
    if (prefix.empty()) return true;
    if (FileExists(prefix)) return IsFolder(prefix);
    if (::mkdir(prefix.c_str(), 0777) == 0) {
      if (made) made->push_back(prefix);
      return true;
    }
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
  RowTarget probe;  // its temporary file is removed again when it goes
  return DecideTargetPath(entry, target, options, HeldTargetNames(), probe, status) ==
         TargetDecision::Decided;
}

TargetDecision DecideTargetPath(SourceEntry& entry, AudioFormat target, const ConvOptions& options,
                                const HeldTargetNames& held, RowTarget& row,
                                std::string& status) {
  const auto taken = [&held](const std::string& path) {
    return NameTaken(path) || held.Held(path);
  };
  // A refused row takes back the folders it made.
  const auto refuse = [&row, &status](std::string text) {
    row.RemoveMadeFolders();
    status = std::move(text);
    return TargetDecision::Refused;
  };
  std::vector<std::string>& made = row.Made();
  made.clear();

  // The folder of the target, ending in '/' (empty for a bare source name).
  std::string folder;
  if (options.DestOutputFolderOpt == DEST_SPECIFIED_FOLDER) {
    const std::string& specified = options.DestSpecifiedFolder;
    if (specified.empty() || !(IsFolder(specified) || CreateFolderChain(specified, &made))) {
      return refuse(FailedToCreateFolderText(specified));
    }
    folder = specified;
    if (folder.back() != '/') folder += '/';
    if (options.CreateDirs != 0) {
      folder += MirroredFolder(entry.m_path);
      if (!(IsFolder(folder) || CreateFolderChain(folder, &made))) {
        return refuse(FailedToCreateFolderText(folder));
      }
    }
  } else {
    // Next to the source; no folder is made.
    const auto slash = entry.m_path.rfind('/');
    if (slash != std::string::npos) folder = entry.m_path.substr(0, slash + 1);
  }
  std::string stem = DropExtension(FileNamePart(entry.m_path));
  const std::string extension = TargetExtension(target);

  // A naming pattern puts the name, and the folders it adds, below that
  // folder, from the source's tag.
  const NamePattern pattern(options.OutputNamePattern);
  if (!pattern.Empty()) {
    TagSet tags;
    if (pattern.NeedsTags()) {
      if (std::optional<TagSet> read = ReadSourceTagSet(entry.m_path, entry.m_format)) {
        tags = std::move(*read);
      }
    }
    std::vector<std::string> parts = pattern.Expand(tags, stem, TargetName::kDefaultNameMax);
    // A folder too deep for even one-byte names leaves the path too long:
    // the probe below refuses the row then.
    FitPathLimit(folder.size(), parts, extension.size() + kNumberBytes);
    stem = std::move(parts.back());
    parts.pop_back();
    if (!parts.empty()) {
      // Only the pattern's folders are made; the folder they go in must be
      // there (the source's own, or the output folder made above).
      const std::string below = folder.empty() ? "." : folder;
      for (const std::string& part : parts) folder += part + '/';
      if (!IsFolder(folder) && !(IsFolder(below) && CreateFolderChain(folder, &made))) {
        return refuse(FailedToCreateFolderText(folder));
      }
    }
  }

  const TargetName name(folder, stem, extension, TargetName::NameMaxOf(folder));
  std::string candidate = name.Path(0);
  unsigned number = 0;
  bool replacing = false;
  std::string note;
  if (taken(candidate)) {
    if (options.TargetExistsOpt == TARGET_OVERWRITE) {
      // Asked of the file system, so every spelling of the source counts.
      if (SameFile(candidate, entry.m_path)) return refuse(kSameAsOriginalText);
      // Replacing must follow the running row's file, as one at a time.
      if (held.Held(candidate)) {
        row.RemoveMadeFolders();  // made again when the row is asked again
        return TargetDecision::Busy;
      }
      // Only a file from before the batch is replaced; one an earlier row
      // wrote stays, and this row is numbered as auto-rename numbers.
      replacing = !held.Written(candidate);
      if (!replacing) note = NumberedNotOverwrittenText(std::string(FileNamePart(candidate)));
    } else if (options.TargetExistsOpt == TARGET_SKIP) {
      return refuse(kTargetExistsSkippedText);
    }
    if (!replacing) {
      do {
        candidate = name.Path(++number);
      } while (taken(candidate));
    }
  }

  // Prove the target can be written without touching a file of that name:
  // an existing one must open for writing, and the folder must accept a new
  // file (the temporary one the row keeps).
  if ((replacing && !ExistingTargetWritable(candidate)) || !row.Temp().Create(candidate)) {
    return refuse(FailedToCreateFileText(candidate));
  }

  row.SetName(name, candidate, number, std::move(note));
  entry.m_targetPath = candidate;
  return TargetDecision::Decided;
}

}  // namespace tarnwick
