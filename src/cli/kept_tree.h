// --keep-tree: each collected file's folder relative to the PATH argument
// it was found under, so its target goes to the same place below the output
// folder. A file given as itself (or through a shortcut) goes straight into
// the output folder.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tarnwick {

class KeptTree {
 public:
  // Notes the files collected from the folder argument `root`.
  void AddFolder(const std::string& root, const std::vector<std::string>& files);
  // "a/b" for root/a/b/x.flac; empty when the file was given itself.
  std::string RelativeFolder(const std::string& file) const;

 private:
  std::map<std::string, std::string> m_folders;
};

}  // namespace tarnwick
