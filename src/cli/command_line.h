// The arguments of tarnwick-cli:
//   tarnwick-cli [--to ogg|mp3|wav] [--set NAME=VALUE]... [--save] [--store DIR] PATH...
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio_format.h"

namespace tarnwick {

struct CommandLine {
  std::optional<AudioFormat> target;                       // --to
  std::vector<std::pair<std::string, std::string>> sets;   // --set NAME=VALUE, in order
  bool save = false;                                       // --save
  std::optional<std::string> storeFolder;                  // --store DIR
  std::vector<std::string> paths;
};

inline constexpr const char kUsage[] =
    "usage: tarnwick-cli [--to ogg|mp3|wav] [--set NAME=VALUE]... [--save] [--store DIR] PATH...";

// Parses argv[1..]. False with a message in `error` for bad usage. Arguments
// after "--" are always paths.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error);

}  // namespace tarnwick
