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

inline constexpr const char kUsage[] =
    "usage: tarnwick-cli [--to ogg|mp3|wav] [--jobs N] [--set NAME=VALUE]... [--save]\n"
    "                    [--store DIR] PATH...";

// What --help prints after the usage line.
inline constexpr const char kOptionsSummary[] =
    "List audio files (Ogg Vorbis, MP3, WAV), or convert them all to one format.\n"
    "PATHs may be files, folders (scanned with their subfolders) and Windows shortcut\n"
    "(.lnk) files, which are followed to the audio file they point to.\n"
    "\n"
    "  --to ogg|mp3|wav    convert every file to this format; without it the files\n"
    "                      are listed: name, length, bit rate, frequency, channels\n"
    "  --jobs N            convert N files at the same time in this run (0: one per\n"
    "                      core, 1: one after another; stored as SimultaneousConversions)\n"
    "  --set NAME=VALUE    override one stored option for this run\n"
    "                      (MP3BitRate=192, DestOutputFolderOpt=399, ...)\n"
    "  --save              store the --set values as well\n"
    "  --store DIR         keep the options in DIR instead of the user's folder\n"
    "  --                  every argument after it is a path\n"
    "  -h, --help          show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Exit status: 0 when every file was listed or converted, 1 when a file could\n"
    "not be opened or a conversion failed, was skipped or cancelled, 2 for bad\n"
    "usage or nothing to convert, 130 after Ctrl-C.\n";

// Parses argv[1..]. False with a message in `error` for bad usage. Arguments
// after "--" are always paths. --help and --version need no path.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error);

}  // namespace tarnwick
