// The file list's rows for the view: the core's SourceList (entries and the
// texts of columns 0..4) and the Status texts with their reasons: a failed
// row shows its reason in the cell, a written row's note is its tooltip. The
// view never holds a widget per row.
#pragma once

#include <QAbstractTableModel>
#include <QCollator>
#include <QStringList>
#include <string>
#include <vector>

#include "app/sort_kind.h"
#include "engine/source_list.h"

namespace tarnwick::app {

class FileListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kName = 0, kLength, kBitRate, kFrequency, kChannels, kStatus, kColumnCount };

  explicit FileListModel(SourceList& list, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  static QString Heading(int column);
  static Qt::Alignment ColumnAlignment(int column);
  // The column's width in the table of columns; the view widens it to fit
  // the column's widest texts.
  static int ColumnWidth(int column);
  // The widest texts a column of a fixed vocabulary can show (its channel
  // modes, its numbers at their most digits); empty for the name and Status.
  static QStringList WidestTexts(int column);
  static SortKind ColumnSortKind(int column);

  std::string CellText(int row, int column) const;
  const std::string& StatusReason(int row) const { return m_reasons[row]; }
  // The Status cell as shown: its text, and for a row without a written
  // file its reason after a dash ("Conversion Failure — Permission denied").
  QString StatusShown(int row) const;
  void SetStatus(int row, const std::string& text, const std::string& reason);

  // Shows the rows the list gained at its end since the last call.
  void SyncAppended();
  // Removes row `row` from the list and the view.
  void RemoveRow(int row);
  void RemoveAll();
  // Sorts list and view rows together by `column`'s texts as `kind` says;
  // selection and current row follow their rows.
  void SortRows(int column, SortKind kind, bool ascending);

 private:
  SourceList& m_list;
  int m_shown = 0;  // rows the view knows of
  std::vector<std::string> m_status, m_reasons;
  QCollator m_collator;
};

}  // namespace tarnwick::app
