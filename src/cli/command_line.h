// The arguments of tarnwick-cli:
//   tarnwick-cli [--to FORMAT] [plain options] [--jobs N] [--set NAME=VALUE]... [--save]
//                [--store DIR] [--json] [--quiet|-v] PATH...
//   tarnwick-cli [--store DIR] [...] --list-options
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
  // --set NAME=VALUE and what the plain options (-o, -b, ...) stand for, as
  // stored options, in the order given: a later one wins.
  std::vector<std::pair<std::string, std::string>> sets;
  std::optional<std::int32_t> jobs;                        // --jobs N (0: every core)
  bool save = false;                                       // --save
  std::optional<std::string> storeFolder;                  // --store DIR
  bool help = false;                                       // --help or -h
  bool version = false;                                    // --version
  bool listOptions = false;                                // --list-options
  bool json = false;                                       // --json
  bool quiet = false;                                      // --quiet: failures only
  bool verbose = false;                                    // -v, --verbose
  bool keepTree = false;                                   // --keep-tree
  bool copyImages = false;                                 // --copy-images
  bool update = false;                                     // --update
  std::optional<std::string> filesFrom;                    // --files-from FILE ("-": stdin)
  bool nulSeparated = false;                               // -0: its paths end in NUL
  std::vector<std::string> paths;
};

// The usage line, naming the registry's target formats ("ogg|mp3|wav").
std::string Usage();

// What --help prints after the usage line.
std::string OptionsSummary();

// Parses argv[1..]. False with a message in `error` for bad usage. Arguments
// after "--" are always paths. --help, --version and --list-options need no
// path. A long option's value may follow it after "=" ("--bitrate=192k").
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error);

}  // namespace tarnwick
