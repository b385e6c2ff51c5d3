// --copy-images: the picture files of a source folder (cover.jpg,
// folder.jpg, front.png and the like) copied to the folder its targets went
// to, when missing there or older than the source folder's.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

// Whether a file name is one of the folder pictures players look for:
// cover, folder, front, album or albumart with .jpg, .jpeg or .png, in any
// case.
bool IsFolderImageName(const std::string& name);

// Copies the folder pictures of `sourceFolder` into `targetFolder` (nothing
// when both are one folder). Each is written under a temporary name and
// renamed, so an existing picture is replaced only by a complete copy.
// Appends what was copied to `copied` and why a copy failed to `failures`.
void CopyFolderImages(const std::string& sourceFolder, const std::string& targetFolder,
                      std::vector<std::string>& copied, std::vector<std::string>& failures);

}  // namespace tarnwick
