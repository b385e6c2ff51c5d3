// The main window's file list: a report view over FileListModel with
// full-row, multiple selection shown also without focus, and sorting by a
// click on a column header with a comparison chosen per column.
#pragma once

#include <array>
#include <vector>

#include <QTableView>

#include "app/file_list_model.h"
#include "app/sort_kind.h"

namespace tarnwick::app {

class CSortListCtrl : public QTableView {
  Q_OBJECT

 public:
  explicit CSortListCtrl(QWidget* parent = nullptr);

  // Binds the model and takes the columns' widths, alignments and sort kinds
  // from it. A column is at least as wide as its widest texts and its
  // heading with the sort arrow need in the list's font; the user drags a
  // heading's edge to change it.
  void SetModel(FileListModel* model);
  // The width column `column` starts at.
  int DefaultColumnWidth(int column) const;
  FileListModel* Model() const { return m_model; }

  // The columns' widths in column order, to be remembered; SetColumnWidths
  // takes such a list back (one of another length is ignored) and fits it
  // to the list's width.
  std::vector<int> ColumnWidths() const;
  void SetColumnWidths(const std::vector<int>& widths);
  // The Original Files and Status columns take the list's width that the
  // other columns leave, shared as their widths are; neither gets narrower
  // than these, so Status stays in sight in the smallest window.
  static constexpr int kMinNameWidth = 40;
  static constexpr int kMinStatusWidth = 80;

  // Ignored for columns of 100 and above.
  void SetColumnSortKind(int column, SortKind kind);
  SortKind ColumnSortKind(int column) const;

  // A click on column `column`'s header: ascending the first time and when
  // the last sort was descending, else descending. The heading shows the
  // sort's arrow.
  void SortByColumn(int column);
  int SortColumn() const { return m_sortColumn; }
  bool SortAscending() const { return m_ascending; }

  // Selected rows in ascending order; the focused row or -1.
  std::vector<int> SelectedRows() const;
  int FocusedRow() const;
  void EnsureRowVisible(int row);
  // Makes `row` the current row (the selection is unchanged) and scrolls
  // it into view.
  void MakeCurrent(int row);
  // Whether the cell's text is cut short (shown with an ellipsis) in its
  // column's width.
  bool CellTextElided(const QModelIndex& index) const;

 signals:
  // Right click, the context-menu key or Shift+F10 at `globalPos`.
  void ContextMenuRequested(const QPoint& globalPos);
  void RowDoubleClicked(int row);

 protected:
  // A cell whose text is cut short shows the whole text as its tooltip,
  // unless the model gives the cell a tooltip of its own; either is wrapped
  // at the screen's width.
  bool viewportEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void KeyboardContextMenu();
  // Shares the width left by the other columns between Original Files and
  // Status; `dragged` is the column whose edge the user moved, or -1.
  void FitColumns(int dragged = -1);

  FileListModel* m_model = nullptr;
  int m_sortColumn = -1;
  bool m_ascending = true;
  bool m_fitting = false;
  // How Original Files and Status share the room: their widths as last
  // chosen (by the table, the user, or the remembered widths).
  int m_nameShare = 1;
  int m_statusShare = 1;
  std::array<SortKind, 100> m_kinds;
};

}  // namespace tarnwick::app
