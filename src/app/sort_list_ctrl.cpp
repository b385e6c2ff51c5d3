/*
 * Shows the file rows in a table, sorts them when a heading is clicked, and lets two elastic
 * columns fill the width that the others leave. Until SetModel has run there is nothing to fit or
 * sort. Drags, remembered widths and a resized viewport all end in FitColumns, and m_fitting tells
 * the view's own resizes from the user's. The model does the sorting itself; the view holds the
 * column, the direction and a comparison kind per column. Mouse and keyboard menu requests leave
 * as one signal.
 */
#include "app/sort_list_ctrl.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QStyle>
#include <QToolTip>

#include "app/app_style.h"
#include "app/tool_tip_text.h"

namespace tarnwick::app {

CSortListCtrl::CSortListCtrl(QWidget* parent) : QTableView(parent) {
  m_kinds.fill(SORT_TEXT);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setTabKeyNavigation(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFont(SansFont(11));
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  // Fixed row heights keep scrolling and insertion cheap for long lists.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The height comes from the list's font, so setFont has to run before this line.
  verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(true);
  // The arrow appears with the first sort.
  horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  horizontalHeader()->setSortIndicatorShown(true);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setFont(SansFont(11));
  // The selection keeps its colour when the list has no focus.
  QPalette p = palette();
  for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
    p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
  }
  setPalette(p);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CSortListCtrl::SortByColumn);
  // sectionResized is also emitted for resizeSection calls in code; the m_fitting test keeps those
  // made by FitColumns and SetColumnWidths from being taken for a drag.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
    if (!m_fitting) FitColumns(column);
  });
  connect(this, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { emit RowDoubleClicked(index.row()); });
}

void CSortListCtrl::SetModel(FileListModel* model) {
  m_model = model;
  setModel(model);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  for (int c = 0; c < FileListModel::kColumnCount; ++c) {
    horizontalHeader()->resizeSection(c, DefaultColumnWidth(c));
    SetColumnSortKind(c, FileListModel::ColumnSortKind(c));
  }
  // Set after the loop: in a visible list a resizeSection above can reach FitColumns as if
  // dragged, which stores shares of its own. These lines put the default proportion back before
  // the final fit.
  m_nameShare = DefaultColumnWidth(FileListModel::kName);
  m_statusShare = DefaultColumnWidth(FileListModel::kStatus);
  FitColumns();
}

std::vector<int> CSortListCtrl::ColumnWidths() const {
  std::vector<int> widths;
  for (int c = 0; c < FileListModel::kColumnCount; ++c) {
    widths.push_back(horizontalHeader()->sectionSize(c));
  }
  return widths;
}

void CSortListCtrl::SetColumnWidths(const std::vector<int>& widths) {
  if (widths.size() != static_cast<std::size_t>(FileListModel::kColumnCount)) return;
  {
    // Without the guard a restored width would count as a drag and change other columns while the
    // loop still runs. The block ends it before FitColumns below, which returns at once while
    // m_fitting is set.
    QScopedValueRollback guard(m_fitting, true);
    for (int c = 0; c < FileListModel::kColumnCount; ++c) {
      horizontalHeader()->resizeSection(c, std::max(widths[c], 1));
    }
  }
  m_nameShare = std::max(widths[FileListModel::kName], 1);
  m_statusShare = std::max(widths[FileListModel::kStatus], 1);
  FitColumns();
}

void CSortListCtrl::FitColumns(int dragged) {
  using M = FileListModel;
  // A hidden list has no width of its own yet; it fits when shown.
  if (m_model == nullptr || m_fitting || !isVisible()) return;
  const int available = viewport()->width();
  if (available <= 0) return;
  QHeaderView* header = horizontalHeader();
  int others = 0;
  for (int c = 0; c < M::kColumnCount; ++c) {
    if (c != M::kName && c != M::kStatus) others += header->sectionSize(c);
  }
  const int rest = available - others;
  int name = header->sectionSize(M::kName), status = header->sectionSize(M::kStatus);
  // The dragged column keeps its width and the other takes the remainder, down to its minimum.
  // With 500 pixels of rest, Name dragged to 450 leaves 50, so Status gets 80 and the columns
  // together are wider than the viewport.
  if (dragged == M::kName) {
    status = std::max(kMinStatusWidth, rest - name);
  } else if (dragged == M::kStatus) {
    name = std::max(kMinNameWidth, rest - status);
  } else if (dragged >= 0) {
    // Another column's drag is paid for by Status first; Name gives way once Status is at its
    // minimum. With rest 400 and Name 350, Status becomes 80 and Name 320.
    status = std::max(kMinStatusWidth, rest - name);
    name = std::max(kMinNameWidth, rest - status);
  } else {
    // The list's width changed: both take their share of the room.
    const qint64 shares = std::max(m_nameShare + m_statusShare, 1);
    // Rounded to the nearest pixel, in 64 bits so that the product cannot overflow. Shares 300 and
    // 100 with 500 pixels of rest give (500 * 300 + 200) / 400 = 375 for Name and 125 for Status.
    name = static_cast<int>((qint64{rest} * m_nameShare + shares / 2) / shares);
    name = std::max(kMinNameWidth, std::min(name, rest - kMinStatusWidth));
    status = std::max(kMinStatusWidth, rest - name);
  }
  // A width the user chose sets the shares from now on.
  if (dragged >= 0) {
    // A mere change of the list's width leaves the shares alone, so a list made narrow and wide
    // again returns to its proportion.
    m_nameShare = name;
    m_statusShare = status;
  }
  QScopedValueRollback guard(m_fitting, true);
  header->resizeSection(M::kName, name);
  header->resizeSection(M::kStatus, status);
}

int CSortListCtrl::DefaultColumnWidth(int column) const {
  int width = FileListModel::ColumnWidth(column);
  const QStringList texts = FileListModel::WidestTexts(column);
  if (texts.isEmpty()) return width;
  const QFontMetrics metrics(font());
  // The same margin as in CellTextElided, so a sample text just fits its column at this width and
  // does not count as cut short.
  const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
  for (const QString& text : texts) {
    width = std::max(width, metrics.horizontalAdvance(text) + margins);
  }
  // The heading with room for the sort arrow.
  return std::max(width, horizontalHeader()->sectionSizeHint(column));
}

void CSortListCtrl::SetColumnSortKind(int column, SortKind kind) {
  if (column >= 0 && column < static_cast<int>(m_kinds.size())) m_kinds[column] = kind;
}

SortKind CSortListCtrl::ColumnSortKind(int column) const {
  return column >= 0 && column < static_cast<int>(m_kinds.size()) ? m_kinds[column] : SORT_TEXT;
}

void CSortListCtrl::SortByColumn(int column) {
  // Compared before m_sortColumn is overwritten. Clicks on columns 2, 2, 2, 5 sort ascending,
  // descending, ascending, ascending; the initial -1 makes the first click ascending.
  m_ascending = column != m_sortColumn || !m_ascending;
  m_sortColumn = column;
  horizontalHeader()->setSortIndicator(column, m_ascending ? Qt::AscendingOrder
                                                           : Qt::DescendingOrder);
  if (m_model != nullptr) m_model->SortRows(column, ColumnSortKind(column), m_ascending);
}

std::vector<int> CSortListCtrl::SelectedRows() const {
  std::vector<int> rows;
  if (selectionModel() == nullptr) return rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

int CSortListCtrl::FocusedRow() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

void CSortListCtrl::MakeCurrent(int row) {
  if (m_model == nullptr || row < 0 || row >= m_model->rowCount()) return;
  const QModelIndex index = m_model->index(row, 0);
  // NoUpdate is what leaves the selection as it is; the view's own setCurrentIndex would select
  // the row.
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  scrollTo(index, QAbstractItemView::EnsureVisible);
}

void CSortListCtrl::EnsureRowVisible(int row) {
  if (m_model == nullptr || row < 0 || row >= m_model->rowCount()) return;
  scrollTo(m_model->index(row, 0), QAbstractItemView::EnsureVisible);
}

bool CSortListCtrl::CellTextElided(const QModelIndex& index) const {
  if (!index.isValid()) return false;
  const QString text = index.data(Qt::DisplayRole).toString();
  if (text.isEmpty()) return false;
  // The item delegate keeps this margin on both sides of a cell's text.
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  const int room = visualRect(index).width() - 2 * margin;
  return QFontMetrics(font()).horizontalAdvance(text) > room;
}

bool CSortListCtrl::viewportEvent(QEvent* event) {
  // The window's size or a scroll bar coming or going.
  if (event->type() == QEvent::Resize) FitColumns();
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    QString tip;
    if (index.isValid()) {
      const QVariant own = index.data(Qt::ToolTipRole);
      // A tooltip value from the model wins even when it is an empty string; the tip is then
      // hidden although the text may be cut.
      if (own.isValid()) {
        tip = own.toString();
      } else if (CellTextElided(index)) {
        tip = index.data(Qt::DisplayRole).toString();
      }
    }
    if (tip.isEmpty()) {
      QToolTip::hideText();
    } else {
      // However long, the tip shows whole: wrapped at the screen's width.
      ShowWrappedToolTip(help->globalPos(), tip, viewport(), visualRect(index));
    }
    // Handled here in full, so that the base view does not answer with a tooltip of its own.
    return true;
  }
  return QTableView::viewportEvent(event);
}

void CSortListCtrl::KeyboardContextMenu() {
  // From the keyboard the menu opens at the centre of the list.
  emit ContextMenuRequested(mapToGlobal(rect().center()));
}

void CSortListCtrl::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Keyboard) {
    KeyboardContextMenu();
  } else {
    emit ContextMenuRequested(event->globalPos());
  }
  event->accept();
}

void CSortListCtrl::keyPressEvent(QKeyEvent* event) {
  const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
  if (shiftF10 || (event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier)) {
    KeyboardContextMenu();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

}  // namespace tarnwick::app
