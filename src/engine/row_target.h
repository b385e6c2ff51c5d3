// The target of one row from the moment its name is decided to the end of
// the row: the temporary file the pipeline writes, the name it is to take,
// and the folders that were made for it. A row that ends without a file
// leaves neither its temporary file nor those folders, when empty, behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/held_target_names.h"
#include "engine/target_name.h"
#include "platform/temp_target.h"

namespace tarnwick {

class RowTarget {
 public:
  RowTarget() = default;
  RowTarget(const RowTarget&) = delete;
  RowTarget& operator=(const RowTarget&) = delete;

  // The decided target path; after a successful Commit the path the file
  // took (another number when the decided name was taken meanwhile).
  const std::string& Path() const { return m_path; }
  // The temporary file the pipeline writes; empty before the decision.
  const std::string& TempPath() const { return m_temp.Path(); }
  // The folders made for this row, outermost first.
  const std::vector<std::string>& MadeFolders() const { return m_made; }

  // What the row's status adds to the file name (why it is numbered), or
  // empty.
  const std::string& Note() const { return m_note; }

  // Gives the finished temporary file its name by `targetExistsOpt`:
  // Overwrite replaces a file of the name without a number; Skip keeps a file that took the
  // name meanwhile and says "Target exists and skipped" in `status`; auto
  // rename, and overwrite for a numbered name, then take the next free
  // number (not held by a running row), again without replacing anything. False with the reason in `reason`
  // when the file could not take a name; the temporary file is gone then.
  bool Commit(std::int32_t targetExistsOpt, const HeldTargetNames& held, std::string& status,
              std::string& reason);

  // The row ends without a file: the temporary file is removed, and the
  // folders made for the row that are empty, innermost first.
  void Abandon();
  // Removes the folders made for the row that are empty, innermost first.
  void RemoveMadeFolders();

  // Set by the output policy as it decides.
  TempTarget& Temp() { return m_temp; }
  // `number` is the one in `path` (0: none).
  void SetName(const TargetName& name, std::string path, unsigned number, std::string note) {
    m_name = name;
    m_path = std::move(path);
    m_number = number;
    m_note = std::move(note);
  }
  std::vector<std::string>& Made() { return m_made; }

 private:
  TempTarget m_temp;
  TargetName m_name;
  std::string m_path;
  unsigned m_number = 0;
  std::string m_note;
  std::vector<std::string> m_made;
};

}  // namespace tarnwick
