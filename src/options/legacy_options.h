// Takes over the options of earlier versions, which kept them in a registry
// export (platform/registry_export.h): once, when the options file does not
// exist yet and the old file does.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/registry_store.h"

namespace tarnwick {

// Reads the old file's Options key with its byte rules (the value's type is
// not examined, a shorter value replaces only the leading bytes of its
// field's default, a text ends at its first NUL), writes every value it
// holds, FirstRun included, into a new options file, and renames the old
// file to the store's LegacyBackupPath(); an emptied old folder goes. What
// happened goes to `notes`. When the old file cannot be read or the new one
// cannot be written, nothing is renamed, and the next start tries again; the
// values that were read but could not be written are returned (name and
// options-file text), so this run can still use them.
std::vector<std::pair<std::string, std::string>> ImportLegacyOptions(
    RegistryStore& store, std::vector<std::string>* notes);

}  // namespace tarnwick
