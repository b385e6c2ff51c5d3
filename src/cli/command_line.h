// The arguments of tarnwick-cli:
//   tarnwick-cli [--to ogg|mp3|wav] [--jobs N] [--set NAME=VALUE]... [--save] [--store DIR]
//                PATH...
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio_format.h"

namespace tarnwick {

struct CommandLine {
  std::optional<AudioFormat> target;                       // --to
  std::vector<std::pair<std::string, std::string>> sets;   // --set NAME=VALUE, in order
  std::optional<std::int32_t> jobs;                        // --jobs N (0: every core)
  bool save = false;                                       // --save
  std::optional<std::string> storeFolder;                  // --store DIR
  bool help = false;                                       // --help or -h
  bool version = false;                                    // --version
  std::vector<std::string> paths;
};

// The usage line, naming the registry's target formats ("ogg|mp3|wav").
std::string Usage();

// What --help prints after the usage line.
std::string OptionsSummary();

// Parses argv[1..]. False with a message in `error` for bad usage. Arguments
// after "--" are always paths. --help and --version need no path.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error);

}  // namespace tarnwick
