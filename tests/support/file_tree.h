// The files of a folder as a value, for tests that prove what a run left
// behind and that it changed nothing else.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tarnwick::test {

// Every regular file below a folder: its path relative to the folder -> its bytes.
using FileTree = std::map<std::string, std::string>;
FileTree ReadFileTree(const std::string& folder);

// The paths in `tree` other than those in `known`, in order.
std::vector<std::string> PathsBesides(const FileTree& tree, const std::vector<std::string>& known);

// True when `name` is the hidden temporary name a target `finalName` is
// written under: "." + finalName + "." + six characters + ".part".
bool IsTemporaryNameOf(const std::string& name, const std::string& finalName);

// `size` bytes of a pattern that depends on `seed`: an old file's content.
std::string PatternBytes(std::size_t size, char seed);

}  // namespace tarnwick::test
