/*
 * Takes the options from an old registry export into the store's own file, which happens only
 * while that file does not exist yet. Values are decoded over the defaults, turned into text and
 * written in one call; only after that succeeds is the old file renamed to its backup. Progress
 * and problems go to the caller as notes.
 */
#include "options/legacy_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "options/options_store.h"
#include "platform/quoted_text.h"
#include "platform/registry_export.h"
#include "platform/text.h"

namespace tarnwick {
namespace {

constexpr const char* kFirstRun = "FirstRun";

// Copies the leading bytes of `value` over those of `buffer`, never more
// than the buffer holds.
void CopyLeading(const RegValue& value, std::uint8_t* buffer, std::size_t size) {
  // The check for zero keeps memcpy from being given the possibly null data pointer of an empty
  // vector.
  const std::size_t n = std::min(size, value.data.size());
  if (n > 0) std::memcpy(buffer, value.data.data(), n);
}

// A 32-bit field read the way the registry held it: little-endian, with a
// shorter value replacing only the low-order leading bytes.
std::int32_t ReadNumber(const RegValue& value, std::int32_t current) {
  // With 44100 (bytes 44 AC 00 00) as the current value, the two bytes 80 BB give 48000, while the
  // single byte 80 gives 44160, because AC stays. An empty value changes nothing.
  const auto bits = static_cast<std::uint32_t>(current);
  std::uint8_t image[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                           static_cast<std::uint8_t>(bits >> 16),
                           static_cast<std::uint8_t>(bits >> 24)};
  CopyLeading(value, image, sizeof image);
  // The top byte is made unsigned before its shift, since 0x80 or more would not fit a signed int
  // once shifted by 24.
  return static_cast<std::int32_t>(image[0] | (image[1] << 8) | (image[2] << 16) |
                                   (static_cast<std::uint32_t>(image[3]) << 24));
}

// A text field read into a buffer of kStringValueLimit bytes that holds the
// current text: the buffer up to its first NUL, or its first
// kStringValueLimit - 1 bytes (cut between characters) when it has none.
std::string ReadText(const RegValue& value, const std::string& current) {
  std::vector<std::uint8_t> buffer(kStringValueLimit, 0);
  std::memcpy(buffer.data(), current.data(), std::min(current.size(), buffer.size()));
  // Bytes past the end of the value survive from the current text: "xy" without a NUL over
  // "abcdef" reads as "xycdef", with its NUL as "xy".
  CopyLeading(value, buffer.data(), buffer.size());
  const char* text = reinterpret_cast<const char*>(buffer.data());
  if (const void* nul = std::memchr(buffer.data(), 0, buffer.size())) {
    return std::string(text, static_cast<const std::uint8_t*>(nul) - buffer.data());
  }
  return std::string(Utf8Prefix(std::string_view(text, buffer.size()), buffer.size() - 1));
}

TagFields ReadTag(const RegValue& value, const TagFields& current) {
  return TagFields::FromBytes(value.data, current);
}

// Looks at the entry itself without following a link, so a dangling symbolic link counts as
// existing. A failed lookup of any kind counts as absent.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// Returns the decoded values only when writing them failed, so that the caller still has them; in
// every other case the result is empty. `notes` may be null.
std::vector<std::pair<std::string, std::string>> ImportLegacyOptions(
    RegistryStore& store, std::vector<std::string>* notes) {
  const std::string& legacy = store.LegacyFilePath();
  const std::string file = store.FilePath();
  if (legacy.empty() || file.empty() || Exists(file) || !Exists(legacy)) return {};
  const auto note = [notes](std::string text) {
    if (notes) notes->push_back(std::move(text));
  };

  RegistryKey key;
  std::vector<StoreProblem> problems;
  const StoreStatus read = ReadRegistryExport(legacy, OptionsKeyPath(), key, &problems);
  // A Missing status is no failure here: the import goes on with what the key holds, and the old
  // file is still moved aside after the write.
  if (!read && read.code != StoreResult::Missing) {
    note(read.reason + "; its options are not taken over");
    return {};
  }
  for (const StoreProblem& p : problems) {
    note(legacy + ":" + std::to_string(p.line) + ": " + p.reason + "; the line is skipped");
  }

  // The values as the old program read them, over the defaults.
  ConvOptions o;
  std::vector<std::pair<std::string, std::string>> values;
  for (const StoredOption* option = StoredOptionsBegin(); option != StoredOptionsEnd(); ++option) {
    const RegValue* value = key.Query(option->name);
    // An option the export lacks is left out of the written values, not written with its default.
    if (!value) continue;
    switch (option->kind) {
      case StoredKind::Number:
        o.*option->number = ReadNumber(*value, o.*option->number);
        break;
      case StoredKind::Text:
        o.*option->text = ReadText(*value, o.*option->text);
        break;
      case StoredKind::Tag:
        o.*option->tag = ReadTag(*value, o.*option->tag);
        break;
    }
    // The text comes from the decoded field, not the raw bytes, so a short value is stored as
    // already merged with the default.
    values.emplace_back(option->name, StoredValueText(*option, o));
  }
  if (const RegValue* marker = key.Query(kFirstRun)) {
    // Starting from 1 makes a marker with no data read as 1.
    values.emplace_back(kFirstRun, std::to_string(ReadNumber(*marker, 1)));
  }
  for (const auto& [name, value] : key.Values()) {
    if (!FindStoredOption(name) && !EqualsIgnoreAsciiCase(name, kFirstRun)) {
      note(legacy + ": \"" + ShownText(name) +
           "\" is not an option of this version and is not taken over");
    }
  }

  // On failure the old file has not been touched, so a later run can import it again as long as
  // the new file is still absent.
  if (const StoreStatus written = store.WriteValues(kOptionsSection, values); !written) {
    note("the options of " + legacy + " could not be taken over: " + written.reason);
    return values;
  }
  const std::string backup = store.LegacyBackupPath();
  // rename would silently replace an existing backup, hence the check before it. Either way the
  // options are already written, so a file left in place only changes the note.
  if (Exists(backup) || ::rename(legacy.c_str(), backup.c_str()) != 0) {
    note("the options of " + legacy + " are now in " + file + "; the old file stays where it is");
    return {};
  }
  note("the options of " + legacy + " are now in " + file + "; the old file is kept as " + backup);
  const std::string oldFolder = FolderOf(legacy);
  if (oldFolder != store.Folder()) ::rmdir(oldFolder.c_str());  // only when empty
  return {};
}

}  // namespace tarnwick
