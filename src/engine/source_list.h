// The rows of the file list without the widget: each admitted file's entry
// and row texts, in row order, with the adding operations (files, folder
// trees, dropped items) and the failure summary. A file already listed is
// recognised by identity (device and inode), however its path is spelled.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/file_list.h"
#include "engine/source_entry.h"
#include "engine/window_seam.h"

namespace tarnwick {

class SourceList {
 public:
  std::size_t Count() const { return m_rows.size(); }
  SourceEntry& Entry(std::size_t row) { return *m_rows[row].entry; }
  const RowTexts& Texts(std::size_t row) const { return m_rows[row].texts; }
  // The entries in row order, for the batch driver.
  std::vector<SourceEntry*> Entries();

  // Probes `path` and appends its row: the new row's index, 0 also when the
  // file is already listed (nothing added), -1 when it cannot be admitted.
  int ProbeFile(const std::string& path);

  // Probes every path in order with the adding progress window (`progress`,
  // or one created here), stopping when Cancel is pressed, then shows the
  // summary of the files that failed. Returns the paths that failed.
  std::vector<std::string> AddFileList(const std::vector<std::string>& paths, IWindowHost& host,
                                       IAddProgressWindow* progress = nullptr);
  // Adds the audio files of a folder tree.
  std::vector<std::string> AddFolderFiles(const std::string& folder, IWindowHost& host);
  // Adds dropped items: folders scanned, shortcuts followed.
  std::vector<std::string> AddDroppedItems(const std::vector<std::string>& items,
                                           IWindowHost& host);

  // Why `path` could not be admitted the last time it was tried (the front
  // ends show it beside the failure summary); empty when it never failed.
  std::string Reason(const std::string& path) const {
    const auto it = m_reasons.find(path);
    return it == m_reasons.end() ? std::string() : it->second;
  }

  void Remove(std::size_t row);
  void RemoveAll();
  // Puts the rows in a new order: new row i is old row order[i]. `order`
  // must be a permutation of 0..Count()-1; anything else changes nothing and
  // returns false.
  bool Reorder(const std::vector<std::size_t>& order);

 private:
  using Identity = std::pair<dev_t, ino_t>;
  struct Row {
    std::unique_ptr<SourceEntry> entry;
    RowTexts texts;
    Identity identity;
  };

  IAddProgressWindow* OpenSearchWindow(IWindowHost& host);

  std::vector<Row> m_rows;
  std::map<Identity, int> m_listed;  // identity -> rows holding it
  std::map<std::string, std::string> m_reasons;  // path -> why it failed
};

}  // namespace tarnwick
