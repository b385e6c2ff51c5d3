// The plain options of tarnwick-cli (-o, -b, -q, --rate, ...): each stands
// for one or more stored options, named as the table of stored options names
// them, and is checked against that table's allowed values, so a plain
// option is a spelling of --set and --save keeps it the same way.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio_format.h"

namespace tarnwick {

using StoredSettings = std::vector<std::pair<std::string, std::string>>;

struct PlainOption {
  const char* longName;   // "--bitrate"
  const char* shortName;  // "-b", or null
  const char* valueName;  // "RATE", or null for an option without a value
  // Appends the stored settings the option stands for with the value given
  // and the target of --to (none without it); false with `error` when the
  // value or the target cannot take it.
  bool (*resolve)(const std::string& value, std::optional<AudioFormat> target,
                  StoredSettings& settings, std::string& error);
  const char* help;  // --help's text, lines joined by '\n'
};

// Every plain option, in the order --help shows them.
const std::vector<PlainOption>& PlainOptions();

// The plain option `arg` names, by its long or short name; null when none.
const PlainOption* FindPlainOption(const std::string& arg);

}  // namespace tarnwick
