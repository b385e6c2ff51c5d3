/*
 * Presents the source list as a flat table: the first five columns come from the list, the last
 * from two vectors kept here with one status and one reason per shown row. The list can grow
 * before the view is told, so m_shown counts the announced rows and SyncAppended catches up.
 * SetStatus, RemoveRow and SortRows synchronise first. Changes to rows are wrapped in Qt's
 * begin/end or layout signals, so that list, vectors and view agree on row numbers afterwards.
 */
#include "app/file_list_model.h"

#include <QLocale>

namespace tarnwick::app {

FileListModel::FileListModel(SourceList& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_collator(QLocale::system()) {
  m_collator.setCaseSensitivity(Qt::CaseSensitive);
  SyncAppended();
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  // Counts announced rows, not m_list.Count(), since a view must not see a row before
  // beginInsertRows. A valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : m_shown;
}

int FileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QString FileListModel::Heading(int column) {
  static const char* const kHeadings[kColumnCount] = {"Original Files", "Length",   "Bit Rate",
                                                      "Freq.",          "Channels", "Status"};
  return column >= 0 && column < kColumnCount ? QString::fromLatin1(kHeadings[column]) : QString();
}

Qt::Alignment FileListModel::ColumnAlignment(int column) {
  const bool right = column == kLength || column == kBitRate || column == kFrequency;
  return (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

int FileListModel::ColumnWidth(int column) {
  static const int kWidths[kColumnCount] = {152, 55, 70, 70, 60, 145};
  return column >= 0 && column < kColumnCount ? kWidths[column] : 0;
}

QStringList FileListModel::WidestTexts(int column) {
  switch (column) {
    case kLength: return {QStringLiteral("000:00")};  // a file of 100 minutes and more
    case kBitRate: return {QStringLiteral("0000 kbps")};
    case kFrequency: return {QStringLiteral("000000 Hz")};
    case kChannels:
      return {QStringLiteral("Joint Stereo"), QStringLiteral("Dual Channel"),
              QStringLiteral("Stereo"), QStringLiteral("Mono")};
    default: return {};
  }
}

SortKind FileListModel::ColumnSortKind(int column) {
  switch (column) {
    case kLength: return SORT_MINSEC;
    case kBitRate:
    case kFrequency: return SORT_NUMBER;
    default: return SORT_TEXT;
  }
}

std::string FileListModel::CellText(int row, int column) const {
  // The row is not checked here: it must lie in 0..m_shown-1, because the status vector is only
  // that long.
  const RowTexts& texts = m_list.Texts(static_cast<std::size_t>(row));
  switch (column) {
    case kName: return texts.name;
    case kLength: return texts.length;
    case kBitRate: return texts.bitRate;
    case kFrequency: return texts.frequency;
    case kChannels: return texts.channels;
    case kStatus: return m_status[row];
    default: return {};
  }
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_shown) return {};
  switch (role) {
    case Qt::DisplayRole:
      if (index.column() == kStatus) return StatusShown(index.row());
      return QString::fromStdString(CellText(index.row(), index.column()));
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(ColumnAlignment(index.column()));
    case Qt::ToolTipRole:
      if (index.column() == kStatus && !m_reasons[index.row()].empty()) {
        return QString::fromStdString(m_reasons[index.row()]);
      }
      return {};
    default:
      return {};
  }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) return Heading(section);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(ColumnAlignment(section));
  return {};
}

QString FileListModel::StatusShown(int row) const {
  const QString text = QString::fromStdString(m_status[row]);
  // A written row's reason is a note about its name, kept for the tooltip;
  // any other row's reason says why it has no file and belongs in sight.
  if (m_reasons[row].empty() || !m_list.Entry(static_cast<std::size_t>(row)).m_targetPath.empty()) {
    return text;
  }
  return text + QStringLiteral(" \u2014 ") + QString::fromStdString(m_reasons[row]);
}

void FileListModel::SetStatus(int row, const std::string& text, const std::string& reason) {
  SyncAppended();
  if (row < 0 || row >= m_shown) return;
  // An unchanged status emits nothing, which spares the view a repaint.
  if (m_status[row] == text && m_reasons[row] == reason) return;
  m_status[row] = text;
  m_reasons[row] = reason;
  const QModelIndex cell = index(row, kStatus);
  emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::ToolTipRole});
}

void FileListModel::SyncAppended() {
  const int count = static_cast<int>(m_list.Count());
  if (count <= m_shown) return;
  // With 2 rows shown and 5 in the list, rows 2 to 4 are announced. The vectors and m_shown must
  // grow before endInsertRows, as views may read the new cells during that call.
  beginInsertRows(QModelIndex(), m_shown, count - 1);
  m_status.resize(count);
  m_reasons.resize(count);
  m_shown = count;
  endInsertRows();
}

void FileListModel::RemoveRow(int row) {
  // Without this, rows not yet announced would slip into m_shown below without an insert signal,
  // and the vectors would be too short for them.
  SyncAppended();
  if (row < 0 || row >= m_shown) return;
  beginRemoveRows(QModelIndex(), row, row);
  m_list.Remove(static_cast<std::size_t>(row));
  m_status.erase(m_status.begin() + row);
  m_reasons.erase(m_reasons.begin() + row);
  m_shown = static_cast<int>(m_list.Count());
  endRemoveRows();
}

void FileListModel::RemoveAll() {
  // A reset also discards selection and persistent indexes, so unannounced rows need no
  // synchronising first.
  beginResetModel();
  m_list.RemoveAll();
  m_status.clear();
  m_reasons.clear();
  m_shown = 0;
  endResetModel();
}

void FileListModel::SortRows(int column, SortKind kind, bool ascending) {
  SyncAppended();
  if (m_shown < 2 || column < 0 || column >= kColumnCount) return;
  std::vector<std::string> texts;
  texts.reserve(m_shown);
  // The sort keys are copied before anything moves, so SortOrder works on the rows as they stand
  // now.
  for (int row = 0; row < m_shown; ++row) texts.push_back(CellText(row, column));
  const std::vector<std::size_t> order = SortOrder(kind, texts, ascending, m_collator);

  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  m_list.Reorder(order);
  // order[to] is the old row that lands at `to`, and newRowOf is the inverse. With order {2, 0,
  // 1}, old row 2 moves to 0, row 0 to 1 and row 1 to 2, so newRowOf is {1, 2, 0}.
  std::vector<int> newRowOf(order.size());
  std::vector<std::string> status(order.size()), reasons(order.size());
  for (std::size_t to = 0; to < order.size(); ++to) {
    newRowOf[order[to]] = static_cast<int>(to);
    status[to] = std::move(m_status[order[to]]);
    reasons[to] = std::move(m_reasons[order[to]]);
  }
  m_status = std::move(status);
  m_reasons = std::move(reasons);
  // Read only after layoutAboutToBeChanged, because views may create persistent indexes in
  // response to it. They still carry old row numbers, which newRowOf translates; the columns stay
  // the same.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& old : before) {
    after.push_back(index(newRowOf[old.row()], old.column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace tarnwick::app
