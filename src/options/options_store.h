// Keeps ConvOptions in the per-user registry store between runs, and handles
// the program's first start.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "options/conv_options.h"
#include "platform/registry_store.h"

namespace tarnwick {

// SaveOptions selector bits; any may be given together.
enum : int {
  SAVE_FOLDER = 4,         // writes Folder
  SAVE_OPTIONS = 8,        // writes every stored value except the two folders
  SAVE_FILES_FOLDER = 16,  // writes AddFilesFolder
};

// The key below HKEY_CURRENT_USER: the product key followed by "Options".
inline constexpr const char* kProductKey = "Software\\Velmora\\Tarnwick\\";
inline constexpr const char* kOptionsSubkey = "Options";
std::string OptionsKeyPath();

// A stored text is read into a buffer of this many bytes: at most 4095 bytes
// of text and its terminator. Texts are folder paths, and a Linux path may be
// that long; a shorter buffer would silently cut a folder to another one.
inline constexpr std::size_t kStringValueLimit = 4096;

// Reads every stored value present into `options`, in the store's value
// order, bringing the channel modes, channel counts and coefficients into
// range right after reading them. The value's type is not examined: its bytes
// replace the field's leading bytes (4 for numbers; for tags see
// TagFields::FromBytes); a text is read up to its first NUL. When the key or
// the file is missing, damaged or unreadable every field keeps its value and
// nothing is written.
StoreResult LoadOptions(ConvOptions& options, const RegistryStore& store);

// Writes Folder (SAVE_FOLDER), AddFilesFolder (SAVE_FILES_FOLDER) and the
// other stored values (SAVE_OPTIONS).
// False only for an empty selector, when nothing is done; a store that
// cannot be written loses the change silently.
bool SaveOptions(const ConvOptions& options, RegistryStore& store, int selector);

// Clears the FirstRun marker and tells whether this is the very first start
// (marker absent or non-zero), when the caller opens the help. When the store
// cannot be written the marker stays and every start counts as the first.
bool CheckFirstRun(RegistryStore& store);

// The names of the stored values, in store order.
std::vector<std::string> StoredOptionNames();

// Sets one stored value by its name (any ASCII case) from text: a decimal
// number for the numeric values, brought into range as a load would, and any
// text for Folder, AddFilesFolder and DestSpecifiedFolder. The two tag records cannot be set
// this way. On failure `options` is unchanged and `error` says why.
bool SetOptionByName(ConvOptions& options, const std::string& name, const std::string& value,
                     std::string* error);

}  // namespace tarnwick
