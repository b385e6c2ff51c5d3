/*
 * Moves the options between a ConvOptions and the store's options section, and decides whether
 * this is the first start. Loading, saving and the first-start check each begin by taking over the
 * old options, because that import runs only while there is no options file, and saving or
 * clearing the marker can create one. Imported leftovers and lines of the file pass through the
 * same reader, so both follow the rules of the stored-option table.
 */
#include "options/options_store.h"

#include <cstdint>
#include <functional>
#include <utility>

#include "options/legacy_options.h"
#include "platform/quoted_text.h"
#include "platform/text.h"

namespace tarnwick {
namespace {

constexpr const char* kFirstRun = "FirstRun";

// Reads one stored value into `o`; what was wrong with it goes to `note`.
void ReadEntry(const std::string& name, const std::string& value, ConvOptions& o,
               const std::function<void(const std::string&)>& note) {
  // FirstRun shares the section but has no row in the option table; without this return each load
  // would report it as an unknown option.
  if (EqualsIgnoreAsciiCase(name, kFirstRun)) return;
  const StoredOption* option = FindStoredOption(name);
  if (!option) {
    note("there is no option \"" + ShownText(name) + "\"; the line is skipped");
    return;
  }
  std::string what;
  switch (ReadStoredValue(*option, value, o, what)) {
    case StoredRead::Taken:
      break;
    case StoredRead::Replaced:
      note(what);
      break;
    case StoredRead::Skipped:
      note(what + "; the line is skipped");
      break;
  }
}

}  // namespace

std::string OptionsKeyPath() { return std::string(kProductKey) + kOptionsSubkey; }

StoreStatus LoadOptions(ConvOptions& o, RegistryStore& store, std::vector<std::string>* notes) {
  // `notes` may be null, in which case the texts are dropped.
  const auto say = [notes](std::string text) {
    if (notes) notes->push_back(std::move(text));
  };
  // Old values that could not be written are still this run's options.
  for (const auto& [name, value] : ImportLegacyOptions(store, notes)) {
    // These values come as name and text pairs without a line number, so only the old file's path
    // is named.
    ReadEntry(name, value, o,
              [&](const std::string& what) { say(store.LegacyFilePath() + ": " + what); });
  }
  std::vector<StoreEntry> entries;
  std::vector<StoreProblem> problems;
  const StoreStatus read = store.ReadSection(kOptionsSection, entries, &problems);
  if (!read) {
    // A missing file is the normal state before the first save, so it is returned without a note.
    // In either case `o` keeps what it holds by now, including values taken from the old file
    // above.
    if (read.code != StoreResult::Missing) say(read.reason + "; the options keep their defaults");
    return read;
  }
  const auto sayAt = [&](std::size_t line, const std::string& what) {
    say(store.FilePath() + ":" + std::to_string(line) + ": " + what);
  };
  // Problems and entries both come in line order; they are said in that order.
  std::size_t nextProblem = 0;
  const auto sayProblemsBefore = [&](std::size_t line) {
    for (; nextProblem < problems.size() && problems[nextProblem].line < line; ++nextProblem) {
      sayAt(problems[nextProblem].line, problems[nextProblem].reason + "; the line is skipped");
    }
  };
  for (const StoreEntry& entry : entries) {
    sayProblemsBefore(entry.line);
    ReadEntry(entry.name, entry.value, o,
              [&](const std::string& what) { sayAt(entry.line, what); });
  }
  // Flushes the problems that follow the last entry, or all of them when the section has no
  // entries.
  sayProblemsBefore(SIZE_MAX);
  // Said once: a comment above each such line keeps it from being said on
  // every start. A store that cannot be written says them again.
  if (!problems.empty()) store.MarkReportedLines();
  return read;
}

StoreStatus SaveOptions(const ConvOptions& o, RegistryStore& store, int selector,
                        std::vector<std::string>* notes) {
  // Tested before the import, so an empty selector touches no file.
  if ((selector & (SAVE_FOLDER | SAVE_OPTIONS | SAVE_FILES_FOLDER)) == 0) {
    return {StoreResult::NothingToWrite, "nothing was chosen to be saved"};
  }
  ImportLegacyOptions(store, nullptr);  // so the old values are not lost by this first save
  std::vector<std::pair<std::string, std::string>> values;
  for (const StoredOption* option = StoredOptionsBegin(); option != StoredOptionsEnd(); ++option) {
    // The two folders a dialog remembers are saved on their own.
    const std::string_view name = option->name;
    // Each option answers to exactly one bit. A selector of 12 (4 + 8) writes Folder and the
    // ordinary options but leaves AddFilesFolder out.
    const int bit = name == "Folder"           ? SAVE_FOLDER
                    : name == "AddFilesFolder" ? SAVE_FILES_FOLDER
                                               : SAVE_OPTIONS;
    if (selector & bit) values.emplace_back(option->name, StoredValueText(*option, o));
  }
  return store.WriteValues(kOptionsSection, values, notes);
}

bool CheckFirstRun(RegistryStore& store) {
  ImportLegacyOptions(store, nullptr);
  // Stays 1 when there is no file, no FirstRun line or no readable number in it, so each of these
  // counts as a first start. If the name occurs more than once, the last readable value decides.
  std::int64_t marker = 1;
  std::vector<StoreEntry> entries;
  const StoreStatus read = store.ReadSection(kOptionsSection, entries);
  // After any other read failure nothing is written, and the answer is still "first start".
  if (read.ok() || read.code == StoreResult::Missing) {
    for (const StoreEntry& entry : entries) {
      std::int64_t value = 0;
      if (EqualsIgnoreAsciiCase(entry.name, kFirstRun) && ParseWholeNumber(entry.value, value)) {
        marker = value;
      }
    }
    // Only the stored marker becomes 0; the local one keeps the value read, so this call still
    // returns true.
    if (marker != 0) store.WriteValues(kOptionsSection, {{kFirstRun, "0"}});
  }
  return marker != 0;
}

std::vector<std::string> StoredOptionNames() {
  std::vector<std::string> names;
  for (const StoredOption* option = StoredOptionsBegin(); option != StoredOptionsEnd(); ++option) {
    names.emplace_back(option->name);
  }
  return names;
}

bool SetOptionByName(ConvOptions& o, const std::string& name, const std::string& value,
                     std::string* error) {
  std::string why;
  const StoredOption* option = FindStoredOption(name);
  if (!option) {
    why = "unknown option \"" + name + "\"";
  } else if (SetStoredValue(*option, value, o, why)) {
    return true;
  }
  if (error) *error = why;
  return false;
}

std::int32_t ConvOptions::*StoredNumberField(std::string_view name) {
  const StoredOption* option = FindStoredOption(name);
  // The result may be null, and a null member pointer must not be applied to a ConvOptions, so
  // callers test it first.
  return option && option->kind == StoredKind::Number ? option->number : nullptr;
}

}  // namespace tarnwick
