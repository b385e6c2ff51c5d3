// The per-user store that stands in for the registry: one INI file,
// $XDG_CONFIG_HOME/Velmora/Tarnwick.conf (~/.config when that variable is
// unset, empty or relative), or Tarnwick.conf in the folder given instead:
//
//   ; Tarnwick options: one Name=value a line.
//   [Options]
//   Folder=/home/me/Music/
//   MP3BitRate=128
//
// Lines are read one by one: blank lines and lines starting with ';' or '#'
// are comments; "[Name]" starts a section; "Name=value" sets a value, its
// name and value without the blanks around them. A line that is none of
// these is reported and skipped, and so is a value before the first section;
// once a comment saying so is above it (MarkReportedLines), it is skipped
// without a report.
// Section and value names compare without regard to ASCII case; of two
// lines of one name the later counts.
//
// Every change is written to a temporary file in the same folder, flushed to
// disk and renamed over the store, so a crash never leaves half a file. A
// write changes only the lines of the values it sets (a value given twice
// keeps its first line, and the later ones go) and adds the new ones at the
// end of the section: comments, other values and other sections stay as the
// user wrote them. A file that cannot be read is never replaced, nor one
// whose mode makes it read-only; a replaced file keeps its mode.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/store_status.h"

namespace tarnwick {

// One "Name=value" line of a section.
struct StoreEntry {
  std::string name;
  std::string value;
  std::size_t line = 0;  // from 1
};

class RegistryStore {
 public:
  // The user's store: Tarnwick.conf in DefaultFolder(); the file of earlier
  // versions was Tarnwick/registry.reg in that folder.
  RegistryStore();
  // Tarnwick.conf in `folder`, which is created on the first write; the file
  // of earlier versions was registry.reg in that folder.
  explicit RegistryStore(std::string folder);

  // $XDG_CONFIG_HOME/Velmora, or ~/.config/Velmora when that variable is
  // unset, empty or relative; empty when no home folder is known either.
  static std::string DefaultFolder();

  const std::string& Folder() const { return m_folder; }
  // The store file, Tarnwick.conf inside the folder.
  std::string FilePath() const;
  // Where earlier versions kept the options, in the registry-export syntax.
  const std::string& LegacyFilePath() const { return m_legacyFile; }
  // Where that file is kept once its values are in the store file.
  std::string LegacyBackupPath() const;

  // The values of `section` in file order, duplicates included. Missing when
  // there is no store file; a section that is not there gives no entries.
  // Lines that are not comments, headings or values go to `problems`,
  // unless they were marked as reported.
  StoreStatus ReadSection(std::string_view section, std::vector<StoreEntry>& entries,
                          std::vector<StoreProblem>* problems = nullptr) const;

  // Puts a comment above each line that ReadSection reports, saying that the
  // line is skipped and why, so that it is reported once; the lines
  // themselves stay as they are. Ok without writing when there is none.
  StoreStatus MarkReportedLines();

  // Sets every value of `values` (name, value text) in `section`, creating
  // the file and the section when they do not exist (also when `values` is
  // empty). A name or value that a
  // line cannot hold (a line break, a NUL, blanks at either end, '=' in a
  // name) is refused and nothing is written, and so is a read-only store
  // file. A store file too large to be read is first renamed to
  // "<file>.damaged-N" and a fresh file started; `notes` is told so.
  StoreStatus WriteValues(std::string_view section,
                          const std::vector<std::pair<std::string, std::string>>& values,
                          std::vector<std::string>* notes = nullptr);

 private:
  std::string m_folder;
  std::string m_legacyFile;
};

}  // namespace tarnwick
