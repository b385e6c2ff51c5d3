/*
 * Picks out a folder's cover pictures by name and brings the target folder's copies up to date.
 * Modification times decide what is copied, and each copy takes over its source's time so that the
 * next run can recognise it. A failed picture is reported and the rest still go ahead.
 */
#include "cli/cover_images.h"

#include <filesystem>

#include "platform/text.h"

namespace tarnwick {

bool IsFolderImageName(const std::string& name) {
  const std::string lower = AsciiLower(name);
  const auto dot = lower.rfind('.');
  // Only the last dot counts: "cover.old.jpg" has the stem "cover.old" and is refused.
  if (dot == std::string::npos) return false;
  const std::string stem = lower.substr(0, dot), extension = lower.substr(dot);
  const bool picture = extension == ".jpg" || extension == ".jpeg" || extension == ".png";
  return picture && (stem == "cover" || stem == "folder" || stem == "front" || stem == "album" ||
                     stem == "albumart");
}

void CopyFolderImages(const std::string& sourceFolder, const std::string& targetFolder,
                      std::vector<std::string>& copied, std::vector<std::string>& failures) {
  namespace fs = std::filesystem;
  std::error_code walk;
  // If the target folder cannot be examined this yields false and the walk goes on; the iterator's
  // constructor then sets `walk` afresh.
  if (fs::equivalent(sourceFolder, targetFolder, walk)) return;
  for (fs::directory_iterator it(sourceFolder, walk), end; !walk && it != end; it.increment(walk)) {
    const std::string name = it->path().filename().string();
    std::error_code error, absent;
    if (!IsFolderImageName(name) || !it->is_regular_file(error)) continue;
    const fs::path target = fs::path(targetFolder) / name;
    const fs::file_time_type sourceTime = fs::last_write_time(it->path(), error);
    const fs::file_time_type targetTime = fs::last_write_time(target, absent);
    // An unreadable target time, as when the picture is missing, leads to a copy. An unreadable
    // source time skips the picture without an entry in `failures`.
    if (error || (!absent && targetTime >= sourceTime)) continue;  // up to date
    const fs::path temporary = fs::path(targetFolder) / ("." + name + ".part");
    fs::copy_file(it->path(), temporary, fs::copy_options::overwrite_existing, error);
    // Done before the rename, so the picture never appears under its final name with the time of
    // the copying.
    if (!error) fs::last_write_time(temporary, sourceTime, error);
    if (!error) fs::rename(temporary, target, error);
    if (error) {
      failures.push_back(it->path().string() + ": " + error.message());
      // Reuses `absent` to ignore a failed removal, for instance when no temporary file was
      // created.
      fs::remove(temporary, absent);
      continue;
    }
    copied.push_back(target.string());
  }
}

}  // namespace tarnwick
