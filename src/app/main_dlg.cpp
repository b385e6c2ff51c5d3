/*
 * Shows the converter's frameless main window: a painted skin, a file list, buttons and a batch
 * summary. Files from dialogs, drops or the command line go into m_list and appear when FlushView
 * tells the model about them. Buttons, keys and list events call methods here or go through
 * m_hooks to the commands object, which calls back into ConvertRows. Long work gets this window as
 * its host and calls PumpMessages so that events are still handled. The constructor depends on its
 * order: commands before hooks, controls before layout, placement before images.
 */
#include "app/main_dlg.h"

#include <time.h>

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>

#include "app/add_progress_dlg.h"
#include "app/app_style.h"
#include "app/batch_summary.h"
#include "app/desktop_notifier.h"
#include "app/desktop_opener.h"
#include "app/file_chooser.h"
#include "app/file_list_model.h"
#include "app/help_window.h"
#include "app/hover_button.h"
#include "app/local_path.h"
#include "app/main_commands.h"
#include "app/main_skin.h"
#include "app/open_failure.h"
#include "app/opt_sheet.h"
#include "app/progress_dlg.h"
#include "app/sort_list_ctrl.h"
#include "app/web_commands.h"
#include "engine/batch_converter.h"
#include "engine/format_registry.h"
#include "options/options_store.h"

namespace tarnwick::app {
namespace {

// The buttons' tooltips appear after 300 ms.
class ToolTipDelayStyle : public QProxyStyle {
 public:
  // Changes only the wake-up delay; other hints go on to the base style, so the buttons otherwise
  // behave as under the normal style.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == QStyle::SH_ToolTip_WakeUpDelay) return 300;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

// One button's number, caption, place at the skin's full size, and tooltip. PlaceControls shifts
// some of these rectangles when the window has another size.
struct ButtonSpec {
  int number;
  const char* text;
  QRect rect;
  const char* tip;
};

// The nine command buttons, the web link and the three caption buttons at
// their pixel positions.
const ButtonSpec kCommandButtons[] = {
    {IDC_ADD_FILES, "&Add Files", {11, 72, 107, 27}, "Add OGG/MP3/WAV files"},
    {IDC_ADD_FOLDER, "Add &Folder", {11, 112, 107, 27}, "Add OGG/MP3/WAV files from a folder"},
    {IDC_REMOVE_ALL, "Remove A&ll", {11, 154, 107, 27}, "Remove all files from list"},
    {IDC_CONVERT_MP3, "Convert to M&P3", {11, 197, 107, 27}, "Convert all files to MP3 format"},
    {IDC_CONVERT_OGG, "Convert to O&GG", {11, 239, 107, 27}, "Convert all files to OGG format"},
    {IDC_CONVERT_WAV, "Convert to &WAV", {11, 281, 107, 27}, "Convert all files to WAV format"},
    {IDC_CONVERT_FLAC, "Convert to FLA&C", {11, 323, 107, 27}, "Convert all files to FLAC format"},
    {IDC_CONVERT_OPUS, "Convert to OP&US", {11, 365, 107, 27}, "Convert all files to OPUS format"},
    {IDC_OPTIONS, "&Options", {11, 407, 107, 27}, "Options"},
};
// The caption is empty because SetupButtons fills it from HomepageText().
const ButtonSpec kHomepageButton = {IDC_HOMEPAGE, "", {9, 507, 113, 20}, "Visit Tarnwick Homepage"};
// RenewImages pairs these entries with its glyphs by index, so the order here must match the order
// there.
const ButtonSpec kCaptionButtons[] = {
    {IDC_HELP_BUTTON, "", {624, 11, 21, 21}, "Help"},
    {IDC_MINIMISE, "", {647, 11, 21, 21}, "Minimize"},
    {IDC_CLOSE, "", {669, 11, 21, 21}, "Close"},
};
const QRect kListRect(137, 63, 552, 465);
// The batch summary: on the title band between the product name and the
// caption buttons.
const QRect kSummaryRect(160, 11, 456, 21);

// A hook may be unset, and calling an empty std::function throws, so it is tested first.
void Call(const std::function<void()>& hook) {
  if (hook) hook();
}

// The web site's address without its scheme and final slash.
QString HomepageText() {
  QString text = HomepageUrl();
  const int scheme = text.indexOf(QStringLiteral("://"));
  if (scheme >= 0) text = text.mid(scheme + 3);
  if (text.endsWith('/')) text.chop(1);
  return text;
}

// Shows the wait cursor for one command.
class WaitCursor {
 public:
  // The destructor ends the wait cursor on every way out of the scope, including an early return
  // or an exception.
  explicit WaitCursor(IWindowHost& host) : m_host(host) { m_host.BeginWaitCursor(); }
  ~WaitCursor() { m_host.EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  IWindowHost& m_host;
};

// The pump runs once per file added and each time the batch driver looks at
// its rows: the coarse clock is read without the cost of the precise one,
// and its few milliseconds of resolution are enough to space out event
// processing.
std::int64_t CoarseMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  // 12 s and 345678901 ns give 12345. The clock is monotonic, so setting the system time cannot
  // disturb the intervals measured with it.
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

// The commands object receives a half-built window here and may only keep the reference. The list,
// model and summary label must exist before FixedLayout, which places them. The saved geometry is
// restored before RenewImages, so that the skin is painted for the final size.
CMainDlg::CMainDlg(RegistryStore& store, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_store(store),
      m_chooser(&DesktopFileChooser()),
      m_convert(DefaultConverter()) {
  std::vector<std::string> notes;
  LoadOptions(m_options, m_store, &notes);
  // The note is passed as an argument, not as the format, so a percent sign in it is printed as it
  // stands.
  for (const std::string& note : notes) qWarning("tarnwick: %s", note.c_str());
  setObjectName(QStringLiteral("102"));
  m_commands = new CMainCommands(*this, this);
  WireCommands();
  setWindowIcon(ProgramIcon());
  setWindowTitle(QStringLiteral("Tarnwick"));
  // paintEvent covers the whole window with the skin, so Qt need not clear it first. A skin
  // smaller than the window would leave old pixels showing.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The edges of the skin resize the window: their cursor shows on hover.
  setMouseTracking(true);

  m_listCtrl = new CSortListCtrl(this);
  m_listCtrl->setObjectName(QString::number(IDC_FILE_LIST));
  // Its own cursor, so a resize cursor of the window's edge never shows on it.
  m_listCtrl->setCursor(Qt::ArrowCursor);
  m_model = new FileListModel(m_list, this);
  m_listCtrl->SetModel(m_model);
  connect(m_listCtrl, &CSortListCtrl::ContextMenuRequested, this, [this](const QPoint& pos) {
    if (m_hooks.listContextMenu) m_hooks.listContextMenu(pos);
  });
  connect(m_listCtrl, &CSortListCtrl::RowDoubleClicked, this, [this](int row) {
    if (m_hooks.rowDoubleClicked) m_hooks.rowDoubleClicked(row);
  });

  m_summary = new QLabel(this);
  m_summary->setObjectName(QStringLiteral("summary"));
  m_summary->setFont(SansFont(11, true));
  m_summary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QPalette white = m_summary->palette();
  white.setColor(QPalette::WindowText, Qt::white);
  m_summary->setPalette(white);

  SetupButtons();
  FixedLayout();
  RestorePlacement();
  RenewImages();
  SetupToolTips();
  SetupShortcuts();
  setAcceptDrops(true);
  m_listCtrl->setFocus();
}

// Runs while the window's members still exist. With no progress window left the pointer is null,
// and deleting null does nothing.
CMainDlg::~CMainDlg() { delete m_activeProgress.data(); }

// The lambdas hold a reference to the commands object, so it must exist before this call and stay
// in place as long as the hooks can run.
void CMainDlg::WireCommands() {
  CMainCommands& c = *m_commands;
  m_hooks.options = [this] { OnOptions(this, m_options, m_store); };
  m_hooks.helpButton = [this, &c] {
    const QWidget* help = Button(IDC_HELP_BUTTON);
    c.ShowHelpMenu(help->mapToGlobal(help->rect().bottomLeft()));
  };
  m_hooks.homepage = [&c] { c.OnHomepage(); };
  m_hooks.helpTopics = [&c] { c.OnHelpTopics(); };
  m_hooks.listContextMenu = [&c](const QPoint& globalPos) { c.ShowContextMenu(globalPos); };
  m_hooks.rowDoubleClicked = [&c](int) { c.OnPlaySource(); };
  m_hooks.openHelp = [&c] { c.OnFirstStartHelp(); };
  m_hooks.closing = [&c] { c.CloseHelp(); };
  c.Help().SetPlacement(&m_placement);
}

// main() calls this after show(), since the help is to open beside the main window. CheckFirstRun
// decides, and on later starts nothing happens.
void CMainDlg::CheckFirstRunAndHelp() {
  if (CheckFirstRun(m_store)) Call(m_hooks.openHelp);
}

// Null brings back the desktop's own chooser, so m_chooser is never null. Only the pointer is
// kept, so a chooser passed in must live as long as it is in use here.
void CMainDlg::SetFileChooser(IFileChooser* chooser) {
  m_chooser = chooser != nullptr ? chooser : &DesktopFileChooser();
}

// The object name is the button's number as text, which is how Button() finds it. Adding it to
// m_buttons makes it known to that lookup and to RenewImages.
CHoverButton* CMainDlg::MakeButton(int number, const char* text, QRect rect) {
  auto* button = new CHoverButton(this);
  button->setObjectName(QString::number(number));
  button->setText(QString::fromUtf8(text));
  button->setGeometry(rect);
  button->setCursor(Qt::PointingHandCursor);
  button->SetBackground(&m_skin);
  m_buttons.push_back(button);
  return button;
}

// Button() finds nothing until MakeButton has run, so each group is created before its signals are
// connected. PlaceControls, RenewImages and SetupToolTips rely on all these buttons as well.
void CMainDlg::SetupButtons() {
  for (const ButtonSpec& spec : kCommandButtons) {
    CHoverButton* button = MakeButton(spec.number, spec.text, spec.rect);
    button->SetCaptionFont(SansFont(11, true));
    button->SetTextColours(QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35));
    button->SetTextOffset(0, -1);
    button->SetBorder(false);
  }
  connect(Button(IDC_ADD_FILES), &QAbstractButton::clicked, this, &CMainDlg::OnAddFiles);
  connect(Button(IDC_ADD_FOLDER), &QAbstractButton::clicked, this, &CMainDlg::OnAddFolder);
  connect(Button(IDC_REMOVE_ALL), &QAbstractButton::clicked, this, &CMainDlg::OnRemoveAll);
  connect(Button(IDC_CONVERT_MP3), &QAbstractButton::clicked, this,
          [this] { OnConvertAll(FMT_MP3); });
  connect(Button(IDC_CONVERT_OGG), &QAbstractButton::clicked, this,
          [this] { OnConvertAll(FMT_OGG); });
  connect(Button(IDC_CONVERT_WAV), &QAbstractButton::clicked, this,
          [this] { OnConvertAll(FMT_WAV); });
  connect(Button(IDC_CONVERT_FLAC), &QAbstractButton::clicked, this,
          [this] { OnConvertAll(FMT_FLAC); });
  connect(Button(IDC_CONVERT_OPUS), &QAbstractButton::clicked, this,
          [this] { OnConvertAll(FMT_OPUS); });
  connect(Button(IDC_OPTIONS), &QAbstractButton::clicked, this, [this] { Call(m_hooks.options); });

  for (const ButtonSpec& spec : kCaptionButtons) {
    CHoverButton* button = MakeButton(spec.number, spec.text, spec.rect);
    button->SetDrawText(false);
    button->SetBorder(true, true);
  }
  connect(Button(IDC_HELP_BUTTON), &QAbstractButton::clicked, this,
          [this] { Call(m_hooks.helpButton); });
  connect(Button(IDC_MINIMISE), &QAbstractButton::clicked, this, &CMainDlg::OnMinimizeButton);
  connect(Button(IDC_CLOSE), &QAbstractButton::clicked, this, &CMainDlg::OnCloseButton);

  CHoverButton* link = MakeButton(kHomepageButton.number, "", kHomepageButton.rect);
  link->setText(HomepageText());
  QFont font = SansFont(11, true);
  font.setUnderline(true);
  link->SetCaptionFont(font);
  link->SetTextColours(QColor(0, 0, 255), QColor(255, 0, 0));
  link->SetBorder(false);
  link->SetPressShift(false);
  connect(link, &QAbstractButton::clicked, this, [this] { Call(m_hooks.homepage); });

  // Tab follows the control table: the list, the side panel from top to
  // bottom with the web link, then the caption buttons.
  QWidget* previous = m_listCtrl;
  // Each call links a widget behind the one before it, so the order of the calls below is the Tab
  // order.
  auto next = [&previous](QWidget* widget) {
    QWidget::setTabOrder(previous, widget);
    previous = widget;
  };
  for (const ButtonSpec& spec : kCommandButtons) next(Button(spec.number));
  next(link);
  for (const ButtonSpec& spec : kCaptionButtons) next(Button(spec.number));
}

// The full skin size, cut down to the available area but never below the minimum. expandedTo comes
// last so that the minimum wins on a very small screen.
QSize CMainDlg::DefaultSizeFor(const QSize& available) {
  const QSize full(kSkinWidth, kSkinHeight);
  if (!available.isValid()) return full;
  return full.boundedTo(available).expandedTo(MinimumSize());
}

void CMainDlg::FixedLayout() {
  setMinimumSize(MinimumSize());
  QRect area;
  if (const QScreen* s = screen()) area = s->availableGeometry();
  resize(DefaultSizeFor(area.size()));
  // Called directly because a window that is still hidden gets its resize event only when it is
  // shown.
  PlaceControls();
  // Centres the window: on an area 1920 wide starting at 0, a window 700 wide gets its left edge
  // at 959 - 349 = 610.
  if (area.isValid()) move(area.center() - rect().center());
}

// Runs after FixedLayout, so without a saved geometry the centred default stays.
void CMainDlg::RestorePlacement() {
  if (const std::optional<QRect> was = m_placement.Geometry(WindowPlacement::kMainWindow)) {
    QRect wanted(was->topLeft(), was->size().expandedTo(MinimumSize()));
    // The saved place may lie on a screen that is gone or has changed, so it is fitted into the
    // areas available now.
    setGeometry(FitIntoAreas(wanted, AvailableAreas(), QSize(0, 0)));
  }
  m_listCtrl->SetColumnWidths(m_placement.ColumnWidths());
}

void CMainDlg::SavePlacement() {
  // A minimised window has no useful geometry to save, so the one stored earlier is kept.
  if (!isMinimized()) m_placement.SetGeometry(WindowPlacement::kMainWindow, geometry());
  m_placement.SetColumnWidths(m_listCtrl->ColumnWidths());
}

void CMainDlg::PlaceControls() {
  // The list takes what the window gains or loses; the side panel and the
  // title band keep their size, the caption buttons stay at the top right
  // and the web link at the panel's bottom.
  // Placed for at least the minimum, should a window system force less:
  // cut off then, never overlapping.
  const QSize laid = size().expandedTo(MinimumSize());
  // Both are differences from the full skin size and may be negative. At 100 pixels wider, the
  // list grows from 552 to 652 and the Close button moves from x 669 to 769.
  const int dx = laid.width() - kSkinWidth, dy = laid.height() - kSkinHeight;
  m_listCtrl->setGeometry(kListRect.adjusted(0, 0, dx, dy));
  for (const ButtonSpec& spec : kCommandButtons) Button(spec.number)->setGeometry(spec.rect);
  for (const ButtonSpec& spec : kCaptionButtons) {
    Button(spec.number)->setGeometry(spec.rect.translated(dx, 0));
  }
  Button(kHomepageButton.number)->setGeometry(kHomepageButton.rect.translated(0, dy));
  m_summary->setGeometry(kSummaryRect.adjusted(0, 0, dx, 0));
  // The label gets a shortened copy while m_summaryText keeps the full text, so a wider window can
  // show more of it again.
  m_summary->setText(
      m_summary->fontMetrics().elidedText(m_summaryText, Qt::ElideRight, m_summary->width()));
}

// Called at every paint and resize, so it paints again only what no longer fits: the button faces
// when the pixel ratio changes, the skin when the ratio or the window size does.
void CMainDlg::RenewImages() {
  const qreal dpr = devicePixelRatioF();
  if (dpr != m_imagesDpr) {
    m_imagesDpr = dpr;
    const QPixmap grey = PaintPlate(false, dpr), white = PaintPlate(true, dpr);
    for (const ButtonSpec& spec : kCommandButtons) Button(spec.number)->SetFaces(grey, white, true);
    const CaptionGlyph glyphs[] = {CaptionGlyph::kHelp, CaptionGlyph::kMinimise,
                                   CaptionGlyph::kClose};
    for (int i = 0; i < 3; ++i) {
      Button(kCaptionButtons[i].number)->SetIconFace(PaintCaptionGlyph(glyphs[i], dpr));
    }
  }
  // A pixmap counts its size in device pixels, so it is compared in device-independent ones: 1400
  // pixels at ratio 2 match a window 700 wide.
  if (m_skin.isNull() || m_skin.deviceIndependentSize().toSize() != size() ||
      m_skin.devicePixelRatio() != dpr) {
    m_skin = PaintSkin(size(), dpr);
    // The address is the same as before, but the pixels behind it are new, so the buttons are told
    // again.
    for (CHoverButton* button : m_buttons) button->SetBackground(&m_skin);
  }
}

void CMainDlg::SetupToolTips() {
  auto* style = new ToolTipDelayStyle;
  // QWidget::setStyle does not take ownership, so the window is made the parent and deletes the
  // style. One style object serves all the buttons.
  style->setParent(this);
  auto tip = [this, style](const ButtonSpec& spec) {
    CHoverButton* button = Button(spec.number);
    button->setToolTip(QString::fromUtf8(spec.tip));
    button->setStyle(style);
  };
  for (const ButtonSpec& spec : kCommandButtons) tip(spec);
  for (const ButtonSpec& spec : kCaptionButtons) tip(spec);
  tip(kHomepageButton);
}

// A QShortcut works by default while its window is active, so these keys act wherever the focus is
// in the window, not only in the list.
void CMainDlg::SetupShortcuts() {
  auto* addFiles = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
  connect(addFiles, &QShortcut::activated, this, &CMainDlg::OnAddFiles);
  auto* remove = new QShortcut(QKeySequence(Qt::Key_Delete), this);
  connect(remove, &QShortcut::activated, this, &CMainDlg::OnDeleteKey);
  auto* selectAll = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), this);
  selectAll->setObjectName(QString::number(ID_SELECT_ALL));
  connect(selectAll, &QShortcut::activated, m_listCtrl, &QAbstractItemView::selectAll);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [this] { Call(m_hooks.helpTopics); });
}

// Gives null for an unknown number. Callers here use the result untested, so they may pass only
// numbers for which SetupButtons has made a button.
CHoverButton* CMainDlg::Button(int number) const {
  const QString name = QString::number(number);
  for (CHoverButton* button : m_buttons) {
    if (button->objectName() == name) return button;
  }
  return nullptr;
}

// ---- commands ----

namespace {

QStringList AddFilesFilters() {
  // "All Support Files" first, then one filter per extension family of the
  // registry.
  QStringList all, filters;
  for (const ExtensionFamily& family : ExtensionFamilies()) {
    QStringList patterns;
    for (const std::string& e : family.extensions) {
      patterns << QStringLiteral("*") + QString::fromStdString(e);
    }
    all << patterns;
    // A family named X with ".a" and ".b" gives "X Files (*.a *.b)".
    filters << QStringLiteral("%1 Files (%2)")
                   .arg(QString::fromStdString(family.name), patterns.join(' '));
  }
  // Added after the loop because only then does `all` hold the patterns of every family; prepend
  // puts it first in the list.
  filters.prepend(QStringLiteral("All Support Files (%1)").arg(all.join(' ')));
  filters << QStringLiteral("All Files (*)");
  return filters;
}

}  // namespace

void CMainDlg::OnAddFiles() {
  std::string startFolder = m_options.AddFilesFolder;
  // The folder is stored with a final slash, which is removed for the chooser. The size test keeps
  // the root "/" from becoming empty.
  if (startFolder.size() > 1 && startFolder.back() == '/') startFolder.pop_back();
  const QList<QUrl> chosen = m_chooser->ChooseFiles(
      this, AddFilesFilters(), startFolder.empty() ? QUrl() : FileUrl(startFolder));
  std::vector<std::string> files;
  for (const QUrl& url : chosen) {
    if (url.isLocalFile()) files.push_back(LocalFileBytes(url));
  }
  if (files.empty()) return;
  // The next Add Files opens where these came from.
  const std::size_t slash = files.front().rfind('/');
  if (slash != std::string::npos && slash + 1 < kStringValueLimit) {
    // "/m/a.wav" stores "/m/". A folder too long for the store is not remembered, but its files
    // are still added.
    m_options.AddFilesFolder = files.front().substr(0, slash + 1);
    SaveOptions(m_options, m_store, SAVE_FILES_FOLDER);
  }
  const int before = RowCount();
  {
    WaitCursor wait(*this);
    // -1 means not yet run, so the next PumpMessages call skips both waiting times and acts at
    // once.
    m_lastPumpMs = m_lastFlushMs = -1;
    PumpMessages();  // repaint where the dialog was
    m_list.AddFileList(files, *this);
    FlushView();
  }
  FocusAddedRows(before);
}

// The chosen text is turned back into the bytes of the name on disk before it is stored or read.
// The folder is saved before the files are added, so it is remembered even when it adds no rows.
void CMainDlg::OnAddFolder() {
  QString start = QFile::decodeName(QByteArray::fromStdString(m_options.Folder));
  if (start.size() > 1 && start.endsWith('/')) start.chop(1);
  const QString chosen =
      m_chooser->ChooseFolder(this, QStringLiteral("Please choose a folder:"), start);
  if (chosen.isEmpty()) return;
  std::string folder = PathBytes(chosen);
  // The limit leaves room for the slash added below: the longest folder accepted has limit - 2
  // bytes and limit - 1 with its slash. A longer one ends the command, and nothing is added or
  // saved.
  if (folder.empty() || folder.size() >= kStringValueLimit - 1) return;
  if (folder.back() != '/') folder += '/';
  const int before = RowCount();
  {
    WaitCursor wait(*this);
    m_options.Folder = folder;
    SaveOptions(m_options, m_store, SAVE_FOLDER);
    m_list.AddFolderFiles(folder, *this);
    FlushView();
  }
  FocusAddedRows(before);
}

void CMainDlg::AddDroppedPaths(const QStringList& paths) {
  std::vector<std::string> bytes;
  bytes.reserve(paths.size());
  for (const QString& path : paths) bytes.push_back(PathBytes(path));
  AddDroppedPaths(bytes);
}

// Serves both drops and the paths from the command line. The inner block ends the wait cursor
// before the focus moves to the new rows.
void CMainDlg::AddDroppedPaths(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  const int before = RowCount();
  {
    WaitCursor wait(*this);
    m_list.AddDroppedItems(paths, *this);
    FlushView();
  }
  FocusAddedRows(before);
}

void CMainDlg::FocusAddedRows(int rowsBefore) {
  // The keys (Delete, the arrows, Shift+F10) act on the list at once.
  m_listCtrl->setFocus(Qt::OtherFocusReason);
  // With 5 rows before and 8 now, row 7 becomes current. When nothing was added the current row is
  // left alone.
  if (RowCount() > rowsBefore) m_listCtrl->MakeCurrent(RowCount() - 1);
}

void CMainDlg::OnRemove() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) {
    ShowInfoBox(this, QStringLiteral("You should select a file at least."));
    return;
  }
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) m_model->RemoveRow(*it);
}

// A selection goes before the current row. The current row is removed only when nothing is
// selected and its number is still within the list; otherwise OnRemove decides.
void CMainDlg::OnDeleteKey() {
  // Right after adding, the last row added is current but not selected.
  const int current = FocusedRow();
  if (SelectedRows().empty() && current >= 0 && current < RowCount()) {
    m_model->RemoveRow(current);
    return;
  }
  OnRemove();
}

void CMainDlg::OnRemoveAll() {
  if (RowCount() == 0) {
    ShowInfoBox(this, QStringLiteral("There aren't files in list."));
    return;
  }
  m_model->RemoveAll();
}

void CMainDlg::OnConvertAll(AudioFormat target) { m_commands->OnConvertAll(target); }

// Converts the given rows in the order given and returns when the batch is over. Rows outside the
// list are skipped, and `entries` and `valid` are filled together so that an index means the same
// row in both.
void CMainDlg::ConvertRows(AudioFormat target, const std::vector<int>& rows) {
  FlushView();
  std::vector<SourceEntry*> entries;
  std::vector<int> valid;
  for (const int row : rows) {
    if (row < 0 || row >= RowCount()) continue;
    // The batch works through this pointer, so the entry must not be removed from the list before
    // ConvertBatch returns.
    entries.push_back(&m_list.Entry(static_cast<std::size_t>(row)));
    valid.push_back(row);
  }
  m_lastPumpMs = m_lastFlushMs = -1;
  m_batchStatus.clear();
  // Only while this is set does SetStatusText record texts in m_batchStatus, which is cleared
  // first so that no row keeps a text from an earlier batch.
  m_inBatch = true;
  QElapsedTimer clock;
  clock.start();
  ConvertBatch(entries, valid, target, m_options, *this, m_convert);
  m_inBatch = false;
  FlushView();
  SayBatchEnded(valid, clock.elapsed());
}

// Counts the outcome of each row from its last status text and whether it has a target path. The
// summary goes into the title band, and also to the desktop when the window does not seem to be in
// view.
void CMainDlg::SayBatchEnded(const std::vector<int>& rows, std::int64_t elapsedMs) {
  if (rows.empty()) return;
  BatchTally tally;
  tally.elapsedMs = elapsedMs;
  QUrl folder;
  for (const int row : rows) {
    const std::string& written = Entry(row).m_targetPath;
    const auto status = m_batchStatus.find(row);
    // A row for which no status was set during the batch counts with an empty text.
    tally.Count(OutcomeOf(status != m_batchStatus.end() ? status->second : std::string(),
                          !written.empty()));
    if (!written.empty() && folder.isEmpty()) {
      // The first row with a target decides the folder passed on with the notification: "/m/a.ogg"
      // gives "/m/".
      folder = FileUrl(written.substr(0, written.rfind('/') + 1));
    }
  }
  m_summaryText = BatchSummaryText(tally);
  m_summary->setToolTip(m_summaryText);
  // Placing the controls also puts the new summary, shortened to fit, into its label.
  PlaceControls();
  // The window or its progress window in front: the user sees the summary.
  // (Between the progress window's closing and the window's activation no
  // window of the program may be active, though the program still is.)
  const QWidget* front = QApplication::activeWindow();
  const bool seen = front != nullptr ? front == this || isAncestorOf(front)
                                     : QGuiApplication::applicationState() == Qt::ApplicationActive;
  if (!seen) {
    DesktopNotifier().Notify(QStringLiteral("Tarnwick: conversion finished"), m_summaryText,
                             folder);
  }
}

// ---- IWindowHost ----

IProgressWindow* CMainDlg::CreateProgressWindow() {
  delete m_activeProgress.data();  // a window never closed by its user
  auto* window = new CProgressDlg(this);
  m_activeProgress = window;
  return window;
}

// Shares m_activeProgress with the conversion's progress window, so opening either kind deletes
// the one before it.
IAddProgressWindow* CMainDlg::CreateAddProgressWindow() {
  delete m_activeProgress.data();
  auto* window = new CAddProgressDlg(this);
  m_activeProgress = window;
  return window;
}

void CMainDlg::SetStatusText(int row, const std::string& text, const std::string& reason) {
  // A later text for the same row replaces the earlier one, so the last one set in the batch is
  // what SayBatchEnded counts.
  if (m_inBatch) m_batchStatus[row] = text;
  m_model->SetStatus(row, text, reason);
}

// Only notes the row, and the next FlushView scrolls to it. Of several requests between two
// flushes the last one wins, which saves scrolling for every file.
void CMainDlg::EnsureRowVisible(int row) { m_pendingVisibleRow = row; }

// While disabled the window is also busy, and closeEvent then refuses to close it. Enabling it
// again shows the rows and the scrolling still waiting.
void CMainDlg::EnableMainWindow(bool enable) {
  m_busy = !enable;
  setEnabled(enable);
  if (enable) FlushView();
}

void CMainDlg::BeginWaitCursor() {
  // Qt stacks override cursors, so only the outermost of nested calls sets one and only the
  // matching last EndWaitCursor takes it away.
  if (m_waitDepth++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CMainDlg::EndWaitCursor() {
  // A call without a matching BeginWaitCursor changes nothing, as the depth never goes below 0.
  if (m_waitDepth > 0 && --m_waitDepth == 0) QApplication::restoreOverrideCursor();
}

void CMainDlg::ShowWarning(const std::string& text) {
  // Brings the list up to date first, so that it shows the rows added so far when the box opens.
  FlushView();
  ShowWarningBox(this, QString::fromStdString(text));
}

// Asks for the file at every call, but warns about a failure only the first time while this window
// exists.
void CMainDlg::ShowInFileManager(const std::string& path) {
  const bool shown = DesktopOpener().ShowInFileManager(FileUrl(path));
  // Said once a run: the option would ask again after every batch.
  if (shown || m_browseFailureSaid) return;
  m_browseFailureSaid = true;
  ShowWarningBox(this, CannotShowFileText(ShownPath(path)) + QStringLiteral("\n\n") +
                           BrowseOutputFolderHint());
}

QString CMainDlg::BrowseOutputFolderHint() {
  return QStringLiteral(
      "Tarnwick tries this after every conversion while "
      "\"Browse output folder while "
      "conversion is complete\" is ticked on the Output page "
      "of Options; clear it there to "
      "stop.");
}

// Lets waiting events run during long work, at most once per kPumpIntervalMs. The list is flushed
// on its own interval, kListFrameMs, and before the events, so that its new rows can be painted in
// the same pass. The hook runs at every call, even one that returns early.
void CMainDlg::PumpMessages() {
  if (m_pumpHook) m_pumpHook();
  const std::int64_t now = CoarseMilliseconds();
  if (m_lastPumpMs >= 0 && now - m_lastPumpMs < kPumpIntervalMs) return;
  if (m_lastFlushMs < 0 || now - m_lastFlushMs >= kListFrameMs) {
    FlushView();
    m_lastFlushMs = now;
  }
  QCoreApplication::processEvents();
  // The clock is read again because handling events may take long. The next interval counts from
  // the end of that work, so slow events cannot use up all the time.
  m_lastPumpMs = CoarseMilliseconds();
}

void CMainDlg::FlushView() {
  // The model must know the appended rows before the list can scroll to one of them.
  m_model->SyncAppended();
  if (m_pendingVisibleRow >= 0) {
    m_listCtrl->EnsureRowVisible(m_pendingVisibleRow);
    m_pendingVisibleRow = -1;
  }
}

// ---- IMainView ----

int CMainDlg::RowCount() const { return static_cast<int>(m_list.Count()); }

std::vector<int> CMainDlg::SelectedRows() const { return m_listCtrl->SelectedRows(); }

int CMainDlg::FocusedRow() const { return m_listCtrl->FocusedRow(); }

// No range check is made here, so callers pass a row they know to be in the list, as ConvertRows
// does after its own test.
SourceEntry& CMainDlg::Entry(int row) { return m_list.Entry(static_cast<std::size_t>(row)); }

// ---- events ----

void CMainDlg::paintEvent(QPaintEvent*) {
  RenewImages();  // the screen's pixel ratio may have changed
  QPainter painter(this);
  painter.drawPixmap(0, 0, m_skin);
}

void CMainDlg::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceControls();
  RenewImages();
}

// Two edges at once mean a corner. With a grip of 5 in a window 700 wide, x 0 to 4 is the left
// edge and x 695 to 699 the right.
Qt::Edges CMainDlg::ResizeEdgesAt(const QPoint& pos) const {
  Qt::Edges edges;
  if (pos.x() < kResizeGrip) edges |= Qt::LeftEdge;
  if (pos.x() >= width() - kResizeGrip) edges |= Qt::RightEdge;
  if (pos.y() < kResizeGrip) edges |= Qt::TopEdge;
  if (pos.y() >= height() - kResizeGrip) edges |= Qt::BottomEdge;
  return edges;
}

void CMainDlg::mousePressEvent(QMouseEvent* event) {
  // An edge of the skin resizes the window, any other uncovered part
  // moves it.
  if (event->button() == Qt::LeftButton && windowHandle() != nullptr) {
    const Qt::Edges edges = ResizeEdgesAt(event->position().toPoint());
    if (edges) {
      // The window system takes over the drag from here, so no mouse movement has to be followed
      // for it.
      windowHandle()->startSystemResize(edges);
    } else {
      windowHandle()->startSystemMove();
    }
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

// Arrives without a pressed button only because the constructor turned mouse tracking on.
void CMainDlg::mouseMoveEvent(QMouseEvent* event) {
  const Qt::Edges edges = ResizeEdgesAt(event->position().toPoint());
  const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (horizontal && vertical) {
    // The top-left and bottom-right corners share the diagonal that falls from left to right; the
    // other two corners take the rising one.
    const bool falling = edges == (Qt::TopEdge | Qt::LeftEdge) ||
                         edges == (Qt::BottomEdge | Qt::RightEdge);
    setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
  } else if (horizontal) {
    setCursor(Qt::SizeHorCursor);
  } else if (vertical) {
    setCursor(Qt::SizeVerCursor);
  } else {
    unsetCursor();
  }
  QWidget::mouseMoveEvent(event);
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();  // never closes the window
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void CMainDlg::closeEvent(QCloseEvent* event) {
  if (m_busy) {
    // Work running inside a pump still uses the window.
    event->ignore();
    return;
  }
  // Saved while the window is still open, so its geometry and column widths can be read as the
  // user left them.
  SavePlacement();
  Call(m_hooks.closing);
  event->accept();
}

// A drop may mix local files with web addresses; only local URLs with a path are taken. The result
// is empty when there are none, and dropEvent then leaves the drop unaccepted.
std::vector<std::string> CMainDlg::LocalPaths(const QDropEvent* event) {
  std::vector<std::string> paths;
  const QMimeData* mime = event->mimeData();
  if (mime == nullptr || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    // The URL's own bytes: a name that is not UTF-8 stays as it is on disk.
    if (url.isLocalFile() && !url.path().isEmpty()) paths.push_back(LocalFileBytes(url));
  }
  return paths;
}

// Must accept the same URLs as LocalPaths, or a drag would be welcomed and its drop refused. It
// runs at every drag movement, so it does not look up names on disk as LocalFileBytes may.
bool CMainDlg::HasLocalPaths(const QDropEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (mime == nullptr || !mime->hasUrls()) return false;
  const QList<QUrl> urls = mime->urls();
  return std::any_of(urls.begin(), urls.end(),
                     [](const QUrl& url) { return url.isLocalFile() && !url.path().isEmpty(); });
}

void CMainDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (HasLocalPaths(event)) event->acceptProposedAction();
}

void CMainDlg::dragMoveEvent(QDragMoveEvent* event) {
  if (HasLocalPaths(event)) event->acceptProposedAction();
}

void CMainDlg::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = LocalPaths(event);
  if (paths.empty()) return;
  event->acceptProposedAction();
  // Added once the drop has finished, so the file manager is not kept waiting.
  QTimer::singleShot(0, this, [this, paths] { AddDroppedPaths(paths); });
}

}  // namespace tarnwick::app
