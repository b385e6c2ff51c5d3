// The main window as its commands see it: the rows of the file list, the
// selection, and the operations the commands hand work to. The main window
// implements it; the command handlers (menus, web, play and browse, help)
// only use this, so they can be tested without the whole window.
#pragma once

#include <vector>

#include "engine/audio_format.h"
#include "engine/source_entry.h"

class QWidget;

namespace tarnwick::app {

class IMainView {
 public:
  virtual ~IMainView() = default;

  virtual int RowCount() const = 0;
  // The selected rows in ascending (list) order.
  virtual std::vector<int> SelectedRows() const = 0;
  // The row that has the focus, or -1.
  virtual int FocusedRow() const = 0;
  virtual SourceEntry& Entry(int row) = 0;

  // Converts `rows` (list order) to `target` through the batch driver.
  virtual void ConvertRows(AudioFormat target, const std::vector<int>& rows) = 0;

  // List maintenance the context menu hands back to the window: the Add
  // Files dialog, the Add Folder browser, removing the selected rows and
  // removing every row.
  virtual void AddFiles() = 0;
  virtual void AddFolder() = 0;
  virtual void RemoveSelected() = 0;
  virtual void RemoveAll() = 0;

  // The top-level window, parent of boxes and dialogs.
  virtual QWidget* Window() = 0;
};

}  // namespace tarnwick::app
