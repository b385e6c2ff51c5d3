// Finding the audio files below folders and behind dropped items. Names are
// taken in byte order within a folder, so a scan is repeatable.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

// Appends `folder` and every folder below it, depth first, each folder before
// its subfolders. Linked folders are followed, but a folder already visited
// (a link loop) is not entered again. Unreadable folders are skipped.
void CollectFolders(std::vector<std::string>& folders, const std::string& folder);

// Appends every admitted path below `folder`: per folder, the "*.ogg" files,
// then "*.mp3", then "*.wav", then the targets of "*.lnk" shortcuts whose
// target is an Ogg, MP3 or WAV file. Extensions compare without regard to case.
void CollectFiles(std::vector<std::string>& paths, const std::string& folder);

// Appends the paths that dropped items stand for: a folder is scanned with
// CollectFiles; an Ogg, MP3 or WAV file is taken; a shortcut is followed
// (again when its target is a shortcut, at most kMaxShortcutHops times); a
// shortcut to a folder and any other item are skipped.
void CollectDroppedItems(std::vector<std::string>& paths, const std::vector<std::string>& items);

inline constexpr int kMaxShortcutHops = 16;

// True for the ".ogg", ".mp3" and ".wav" extensions, in any letter case.
bool IsAudioExtension(const std::string& path);

}  // namespace tarnwick
