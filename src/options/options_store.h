// Keeps ConvOptions in the per-user options file between runs, and handles
// the program's first start. The values live in the file's [Options]
// section, one "Name=value" a line (texts as options/stored_options.h says);
// FirstRun, the first-start marker, lives beside them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "options/conv_options.h"
#include "options/stored_options.h"
#include "platform/registry_store.h"

namespace tarnwick {

// SaveOptions selector bits; any may be given together.
enum : int {
  SAVE_FOLDER = 4,         // writes Folder
  SAVE_OPTIONS = 8,        // writes every stored value except the two folders
  SAVE_FILES_FOLDER = 16,  // writes AddFilesFolder
};

inline constexpr const char* kOptionsSection = "Options";

// The key below HKEY_CURRENT_USER under which earlier versions kept the
// options: the product key followed by "Options".
inline constexpr const char* kProductKey = "Software\\Velmora\\Tarnwick\\";
inline constexpr const char* kOptionsSubkey = "Options";
std::string OptionsKeyPath();

// Reads the stored options into `options`, line by line: every value that
// can be read is kept. A line that is not a value of a known option is
// skipped, a value outside its option's allowed values is replaced (the
// channel modes and counts, coefficients and simultaneous conversions as
// their load rules say, every other by its default); each of these goes to
// `notes` as "<file>:<line>: <what>", and so does a file that cannot be read
// (every field then keeps its value). When there is no options file but the
// registry file of earlier versions is there, its values are first taken
// over (see ImportLegacyOptions). A line of the file that is no value of any
// section is said once: a comment is put above it (MarkReportedLines), the
// line stays. Nothing else is written.
StoreStatus LoadOptions(ConvOptions& options, RegistryStore& store,
                        std::vector<std::string>* notes = nullptr);

// Writes Folder (SAVE_FOLDER), AddFilesFolder (SAVE_FILES_FOLDER) and the
// other stored values (SAVE_OPTIONS), leaving every other line of the file
// as it is. NothingToWrite for an empty selector, when nothing is done;
// otherwise the store's result, with the reason when the file could not be
// written (a read-only file is never replaced). What else happened to the
// file (one too large, moved aside) goes to `notes`.
StoreStatus SaveOptions(const ConvOptions& options, RegistryStore& store, int selector,
                        std::vector<std::string>* notes = nullptr);

// Clears the FirstRun marker and tells whether this is the very first start
// (marker absent or non-zero), when the caller opens the help. When the store
// cannot be written the marker stays and every start counts as the first.
bool CheckFirstRun(RegistryStore& store);

// The names of the stored values, in store order.
std::vector<std::string> StoredOptionNames();

// Sets one stored value by its name (any ASCII case) from text: a decimal
// number within the option's allowed values, or any text for Folder,
// AddFilesFolder and DestSpecifiedFolder. The two tag records cannot be set
// this way. On failure `options` is unchanged and `error` says why, naming
// the allowed values.
bool SetOptionByName(ConvOptions& options, const std::string& name, const std::string& value,
                     std::string* error);

// The field of a whole-number option, or null for texts, tag records and
// unknown names.
std::int32_t ConvOptions::*StoredNumberField(std::string_view name);

}  // namespace tarnwick
