// A generated folder tree for listing benchmarks: 100 folders of tiny Ogg,
// MP3 and WAV files with a quarter of other files, made once under /tmp and
// reused across runs.
#pragma once

#include <string>

namespace tarnwick::test {

// The tree's root folder, holding `files` files in all.
std::string ListingTree(int files);

}  // namespace tarnwick::test
