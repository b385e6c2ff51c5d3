// The main window through its widgets, on the offscreen platform: layout,
// tooltips, keys, adding through the file dialog, a folder and a drop
// (checked against the rows tarnwick-cli lists), and a real conversion with
// its progress window and Cancel.
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QStyle>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
#include "app/main_dlg.h"
#include "app/progress_dlg.h"
#include "app/sort_list_ctrl.h"
#include "engine/batch_converter.h"
#include "engine/product_addresses.h"
#include "options/options_store.h"
#include "support/audio_maker.h"
#include "support/block_hook.h"
#include "support/file_tree.h"
#include "support/lnk_maker.h"
#include "support/mp3_maker.h"
#include "support/run_program.h"
#include "support/pair_pipelines.h"
#include "support/temp_dir.h"

using namespace tarnwick;
using namespace tarnwick::app;

namespace {

// Tests the main window by pressing its real buttons, keys and drops while fakes stand in for the
// file dialog, the desktop and the message boxes. Each test gets a new folder, options store and
// window from init, and cleanup takes them down in reverse. Rows in the window are compared with
// what tarnwick-cli prints for the same paths and store. Conversions run real or scripted
// converters, and a pump hook, called while a batch runs, lets a test look at the progress window
// or act in it.
class FakeChooser : public IFileChooser {
 public:
  // `files` as the widget dialog gives them (URLs made from texts), or
  // `urls` as they are (a portal's answer).
  QList<QUrl> ChooseFiles(QWidget*, const QStringList& filters, const QUrl& start) override {
    // Counts each opening of the dialog, including those that return no files and so act as a
    // cancel.
    ++fileCalls;
    lastFilters = filters;
    lastFilesStart = start.toLocalFile();
    QList<QUrl> chosen = urls;
    for (const QString& file : files) chosen.push_back(QUrl::fromLocalFile(file));
    return chosen;
  }
  QList<QUrl> urls;
  QString ChooseFolder(QWidget*, const QString& title, const QString& start) override {
    lastTitle = title;
    lastStart = start;
    return folder;
  }
  QStringList files;
  QString folder;
  int fileCalls = 0;
  QStringList lastFilters;
  QString lastTitle, lastStart, lastFilesStart;
};

// Stands in for the desktop: it notes what would be opened or shown and answers with succeed.
// Requests are recorded even when it reports failure, so a test can count the attempts.
class RecordingOpener : public IDesktopOpener {
 public:
  bool OpenUrl(const QUrl& url) override {
    urls.push_back(url);
    return succeed;
  }
  bool ShowInFileManager(const QUrl& file) override {
    shown.push_back(file.toLocalFile());
    return succeed;
  }
  QStringList shown;
  QList<QUrl> urls;
  bool succeed = true;
};

// One message box caught by the hook in place of a window that would wait for a click.
struct Box {
  QMessageBox::Icon icon;
  QString text;
};

using Rows = std::vector<std::vector<std::string>>;

// Keeps empty parts, so a blank cell does not shift the cells after it: "a", tab, tab, "b" gives
// three parts. A line without the separator comes back as one part.
std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = line.find(sep, start);
    // At the last part the position is npos, and the length computed from it runs past the end,
    // where substr stops by itself.
    parts.push_back(line.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// The rows tarnwick-cli lists for `paths`: name, length, bit rate, frequency, channels.
Rows CliRows(const std::vector<std::string>& paths, const std::string& store) {
  // The command line program reads the same store as the window, so both work with the same
  // options.
  std::vector<std::string> args = {"--store", store};
  args.insert(args.end(), paths.begin(), paths.end());
  const test::ProgramResult result = test::RunProgram(TARNWICK_CLI, args);
  Rows rows;
  for (const std::string& line : Split(result.out, '\n')) {
    // The output's final newline leaves an empty part at the end, which is not a row.
    if (!line.empty()) rows.push_back(Split(line, '\t'));
  }
  return rows;
}

Rows WindowRows(CMainDlg& dlg) {
  Rows rows;
  const FileListModel& model = dlg.Model();
  for (int r = 0; r < model.rowCount(); ++r) {
    std::vector<std::string> row;
    // Stops before Status, because the program's output has just the five columns ahead of it.
    for (int c = 0; c < FileListModel::kStatus; ++c) {
      row.push_back(model.data(model.index(r, c), Qt::DisplayRole).toString().toStdString());
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

// Holds one window with its surroundings per test. The window works on the store, and the store
// lives in the temporary folder, so they are created in the order folder, store, window and must
// go in the opposite order.
class MainDlgTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::TempDir> m_dir;
  std::unique_ptr<RegistryStore> m_store;
  std::unique_ptr<CMainDlg> m_dlg;
  FakeChooser m_chooser;
  RecordingOpener m_opener;
  std::vector<Box> m_boxes;

  // Writes a small Ogg file and returns its path. More frames make a longer conversion, which
  // tests use when something has to happen while it runs.
  std::string Ogg(const std::string& name, std::size_t frames = 4410, int channels = 2) {
    test::TestOggSpec spec;
    spec.frames = frames;
    spec.channels = channels;
    spec.nominalBitRate = 96000;
    const std::string path = m_dir->File(name);
    // Ends the program, since a missing source would make later checks fail for the wrong reason.
    if (!test::WriteTestOgg(path, spec)) qFatal("cannot write %s", path.c_str());
    return path;
  }
  std::string Wav(const std::string& name, int channels, long rate, std::size_t frames) {
    const std::string path = m_dir->File(name);
    test::WriteTestWav16(path, channels, rate,
                         test::MakePcm(channels, rate, frames, test::Signal::kTone));
    return path;
  }
  std::string Mp3(const std::string& name) {
    const std::string path = m_dir->File(name);
    test::WriteTestMp3(path, test::TestMp3File{});
    return path;
  }
  // Makes one level only, so a parent folder has to be created before its subfolder.
  std::string Folder(const std::string& name) {
    const std::string path = m_dir->File(name);
    ::mkdir(path.c_str(), 0755);
    return path;
  }
  std::string StoreFolder() const { return m_dir->File("store"); }
  // Decodes the paths as UTF-8. Bytes that are not valid UTF-8 turn into U+FFFD, which the tests
  // of such names rely on.
  static QStringList Q(const std::vector<std::string>& paths) {
    QStringList list;
    for (const auto& p : paths) list.push_back(QString::fromStdString(p));
    return list;
  }
  // Focus and key tests start here, because focus goes to a widget only while its window is
  // active.
  void ShowActive() {
    m_dlg->show();
    m_dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
  }
  QString Status(int row) const {
    return m_dlg->Model().data(m_dlg->Model().index(row, FileListModel::kStatus), Qt::DisplayRole)
        .toString();
  }

 private slots:
  // Runs before each test function and each data row, so no test sees another's rows, options or
  // messages.
  void init() {
    m_dir = std::make_unique<test::TempDir>();
    m_store = std::make_unique<RegistryStore>(StoreFolder());
    m_dlg = std::make_unique<CMainDlg>(*m_store);
    // One row at a time: the texts and bars below are those of a single row.
    m_dlg->Options().SimultaneousConversions = 1;
    m_chooser = FakeChooser();
    m_dlg->SetFileChooser(&m_chooser);
    m_boxes.clear();
    // With the hook in place a message is recorded and the test runs on.
    SetMessageBoxHook([this](QMessageBox::Icon icon, const QString& text) {
      m_boxes.push_back({icon, text});
    });
    m_opener = RecordingOpener();
    SetDesktopOpener(&m_opener);
  }
  void cleanup() {
    // The window goes first, while the store it refers to still exists. Events still pending are
    // then handled before the message hook and the opener are taken away.
    m_dlg.reset();
    QCoreApplication::processEvents();
    SetMessageBoxHook({});
    SetDesktopOpener(nullptr);
    m_store.reset();
    m_dir.reset();
  }

  // The number is the control's id and also its object name. The rectangles hold at the default
  // size of 699 x 538.
  void LayoutMatchesTheControlTable_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("1008 list") << 1008 << QRect(137, 63, 552, 465);
    QTest::newRow("1070 Add Files") << 1070 << QRect(11, 72, 107, 27);
    QTest::newRow("1033 Add Folder") << 1033 << QRect(11, 112, 107, 27);
    QTest::newRow("1071 Remove All") << 1071 << QRect(11, 154, 107, 27);
    QTest::newRow("1001 Convert to MP3") << 1001 << QRect(11, 197, 107, 27);
    QTest::newRow("1004 Convert to OGG") << 1004 << QRect(11, 239, 107, 27);
    QTest::newRow("1002 Convert to WAV") << 1002 << QRect(11, 281, 107, 27);
    QTest::newRow("1085 Convert to FLAC") << 1085 << QRect(11, 323, 107, 27);
    QTest::newRow("1086 Convert to OPUS") << 1086 << QRect(11, 365, 107, 27);
    QTest::newRow("1017 Options") << 1017 << QRect(11, 407, 107, 27);
    QTest::newRow("32784 web link") << 32784 << QRect(9, 507, 113, 20);
    QTest::newRow("1056 help") << 1056 << QRect(624, 11, 21, 21);
    QTest::newRow("1039 minimise") << 1039 << QRect(647, 11, 21, 21);
    QTest::newRow("1000 close") << 1000 << QRect(669, 11, 21, 21);
  }
  void LayoutMatchesTheControlTable() {
    QFETCH(int, number);
    QFETCH(QRect, rect);
    m_dlg->show();
    QCOMPARE(m_dlg->size(), QSize(699, 538));  // the default on a screen it fits
    QVERIFY(m_dlg->windowFlags() & Qt::FramelessWindowHint);
    auto* control = m_dlg->findChild<QWidget*>(QString::number(number));
    QVERIFY(control != nullptr);
    QCOMPARE(control->geometry(), rect);
    // The list is in the table too but is no button, so the cursor and caption checks pass over
    // it.
    if (auto* button = qobject_cast<CHoverButton*>(control)) {
      QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
      // The caption fits its button at the font's real size.
      const QFontMetrics metrics(SansFont(11, true));
      // The ampersand marks the Alt letter and is not drawn, so it is left out of the measured
      // width.
      QVERIFY2(metrics.horizontalAdvance(button->text().remove('&')) <= rect.width(),
               qPrintable(button->text()));
    }
  }

  void DefaultSizeFitsTheScreen_data() {
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("size");
    QTest::newRow("large screen") << QSize(1920, 1050) << QSize(699, 538);
    // 1366 x 768 at 150 % is 910 x 512 logical pixels, less a 32-pixel panel.
    QTest::newRow("1366x768 at 150%") << QSize(910, 480) << QSize(699, 480);
    // 1280 x 1024 at 200 % is 640 x 512, less a 24-pixel panel.
    QTest::newRow("1280x1024 at 200%") << QSize(640, 488) << QSize(640, 488);
    // The minimum wins over the screen here, so the window may be larger than the space available.
    QTest::newRow("below the minimum") << QSize(500, 400) << QSize(560, 470);
  }
  void DefaultSizeFitsTheScreen() {
    QFETCH(QSize, available);
    QFETCH(QSize, size);
    QCOMPARE(CMainDlg::DefaultSizeFor(available), size);
  }

  // The minimum keeps every side-panel control in view, the web link below
  // Options, and fits a 1366 x 768 screen at 150 % with a panel.
  void MinimumSizeKeepsTheSidePanel() {
    const QSize min = CMainDlg::MinimumSize();
    // At 150 % the 1366 pixels are 910 logical ones, as the integer division gives, and the 480 is
    // the height left beside a 32-pixel panel.
    QVERIFY(min.width() <= 1366 * 2 / 3 && min.height() <= 480);
    QCOMPARE(m_dlg->minimumSize(), min);
    QCOMPARE(m_dlg->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    m_dlg->show();
    m_dlg->resize(200, 200);  // refused below the minimum
    QCOMPARE(m_dlg->size(), min);
    QList<QWidget*> controls = {m_dlg->ListCtrl()};
    for (int n : {1070, 1033, 1071, 1001, 1004, 1002, 1085, 1086, 1017, 32784, 1056, 1039, 1000}) {
      controls << m_dlg->Button(n);
    }
    // Compares each control with all the others at the minimum size. The geometries can be
    // compared directly because they share the window's coordinates.
    for (QWidget* c : controls) {
      QVERIFY2(m_dlg->rect().contains(c->geometry()), qPrintable(c->objectName()));
      for (QWidget* o : controls) {
        QVERIFY2(c == o || !c->geometry().intersects(o->geometry()),
                 qPrintable(c->objectName() + " overlaps " + o->objectName()));
      }
    }
    QVERIFY(m_dlg->Button(IDC_HOMEPAGE)->y() > m_dlg->Button(IDC_OPTIONS)->geometry().bottom());
    QVERIFY(m_dlg->ListCtrl()->width() >= 400 && m_dlg->ListCtrl()->height() >= 340);
  }

  void ResizingMovesWhatFollowsTheEdges_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("default") << QSize(699, 538);
    QTest::newRow("larger") << QSize(1000, 720);
    QTest::newRow("smallest") << CMainDlg::MinimumSize();
    QTest::newRow("wide and low") << QSize(900, 480);
  }
  // Checks the layout as distances from the edges, then samples pixels of the painted skin at
  // places that must look alike at each size.
  void ResizingMovesWhatFollowsTheEdges() {
    QFETCH(QSize, size);
    m_dlg->show();
    m_dlg->resize(size);
    QCOMPARE(m_dlg->size(), size);
    const int w = size.width(), h = size.height();
    // The list grows and shrinks with the window.
    QCOMPARE(m_dlg->ListCtrl()->geometry(), QRect(137, 63, w - 147, h - 73));
    // The side panel's buttons keep their places.
    const QList<QPair<int, QRect>> fixed = {{1070, {11, 72, 107, 27}}, {1033, {11, 112, 107, 27}},
                                            {1071, {11, 154, 107, 27}}, {1001, {11, 197, 107, 27}},
                                            {1004, {11, 239, 107, 27}}, {1002, {11, 281, 107, 27}},
                                            {1085, {11, 323, 107, 27}}, {1086, {11, 365, 107, 27}},
                                            {1017, {11, 407, 107, 27}}};
    for (const auto& [n, r] : fixed) QCOMPARE(m_dlg->Button(n)->geometry(), r);
    // The caption buttons stay at the top right, the web link at the panel's bottom.
    QCOMPARE(m_dlg->Button(IDC_HELP_BUTTON)->geometry(), QRect(w - 75, 11, 21, 21));
    QCOMPARE(m_dlg->Button(IDC_MINIMISE)->geometry(), QRect(w - 52, 11, 21, 21));
    QCOMPARE(m_dlg->Button(IDC_CLOSE)->geometry(), QRect(w - 30, 11, 21, 21));
    // Tied to the bottom edge: 538 - 31 = 507 at the default height.
    QCOMPARE(m_dlg->Button(IDC_HOMEPAGE)->geometry(), QRect(9, h - 31, 113, 20));

    // The skin fills the window: frame at the far corner, the title band up
    // to the right edge, the panel's edge line down to the bottom.
    const QImage face = m_dlg->grab().toImage();
    // The picture is measured in device pixels, so this equality expects a scale of 1.
    QCOMPARE(face.size(), size);
    const QColor frame = face.pixelColor(0, 0);
    QCOMPARE(face.pixelColor(w - 1, h - 1), frame);
    QCOMPARE(face.pixelColor(w - 1, h / 2), frame);
    QCOMPARE(face.pixelColor(w - 10, 40), face.pixelColor(200, 40));  // band colour
    QCOMPARE(face.pixelColor(127, h - 3), face.pixelColor(127, 200));  // panel's edge line
    QCOMPARE(face.pixelColor(60, h - 3), face.pixelColor(124, 450 - 40));  // panel
    // The list ends 10 pixels before the right and bottom edges, so this point lies in the margin
    // beside it. It is compared with the strip between the panel's edge line at 127 and the list
    // at 137.
    QCOMPARE(face.pixelColor(w - 4, h - 4), face.pixelColor(135, 200));    // work area
    // The buttons draw the skin under them, so a caption button shows the band.
    const QImage help = m_dlg->Button(IDC_HELP_BUTTON)->grab().toImage();
    // The button stands at (w - 75, 11), so its pixel (1, 10) lies over the window's pixel (w -
    // 74, 21).
    QCOMPARE(help.pixelColor(1, 10), face.pixelColor(w - 74, 21));
  }

  // The points refer to the default size of 699 x 538. Zero edges means that a drag there moves
  // the window and does not resize it.
  void EdgesOfTheSkinResize_data() {
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("edges");
    QTest::newRow("right") << QPoint(697, 300) << int(Qt::RightEdge);
    QTest::newRow("bottom") << QPoint(300, 535) << int(Qt::BottomEdge);
    QTest::newRow("left") << QPoint(1, 300) << int(Qt::LeftEdge);
    QTest::newRow("top") << QPoint(300, 0) << int(Qt::TopEdge);
    QTest::newRow("bottom right") << QPoint(695, 534) << int(Qt::RightEdge | Qt::BottomEdge);
    QTest::newRow("title band moves") << QPoint(300, 20) << 0;
    QTest::newRow("side panel moves") << QPoint(60, 380) << 0;
  }
  void EdgesOfTheSkinResize() {
    QFETCH(QPoint, pos);
    QFETCH(int, edges);
    m_dlg->show();
    QCOMPARE(int(m_dlg->ResizeEdgesAt(pos)), edges);
    // A move with no button pressed, because the cursor has to announce the resize before the drag
    // begins.
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), m_dlg->mapToGlobal(QPointF(pos)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m_dlg.get(), &move);
    const Qt::CursorShape shape = m_dlg->cursor().shape();
    // The arrow must appear exactly where there is no edge to drag, so both directions are checked
    // at once.
    QCOMPARE(shape == Qt::ArrowCursor, edges == 0);
    // The list keeps its own cursor whatever the window's edge shows.
    QCOMPARE(m_dlg->ListCtrl()->cursor().shape(), Qt::ArrowCursor);
  }

  // The widths add up to 552, the list's width at the default window size.
  void ListColumnsHaveTheirHeadingsWidthsAndAlignments_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("right");
    QTest::newRow("name") << 0 << "Original Files" << 152 << false;
    QTest::newRow("length") << 1 << "Length" << 55 << true;
    QTest::newRow("bit rate") << 2 << "Bit Rate" << 70 << true;
    QTest::newRow("freq") << 3 << "Freq." << 70 << true;
    QTest::newRow("channels") << 4 << "Channels" << 60 << false;
    QTest::newRow("status") << 5 << "Status" << 145 << false;
  }
  void ListColumnsHaveTheirHeadingsWidthsAndAlignments() {
    QFETCH(int, column);
    QFETCH(QString, heading);
    QFETCH(int, width);
    QFETCH(bool, right);
    CSortListCtrl* list = m_dlg->ListCtrl();
    QCOMPARE(list->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), heading);
    // The table's width, widened where the column's widest texts or its
    // heading with the sort arrow need more in the list's font.
    const int shown = list->horizontalHeader()->sectionSize(column);
    // Read before the window is shown, because showing it stretches some columns to fill the list.
    QCOMPARE(shown, list->DefaultColumnWidth(column));  // before the window shows and stretches
    QVERIFY(shown >= width);
    const QStringList texts = FileListModel::WidestTexts(column);
    // A column that names no widest texts has no reason to grow, so it must have exactly the
    // table's width.
    if (texts.isEmpty()) QCOMPARE(shown, width);
    const QFontMetrics metrics(list->font());
    for (const QString& text : texts) {
      // The 4 pixels are room for the margins around the text in a cell.
      QVERIFY2(metrics.horizontalAdvance(text) + 4 <= shown, qPrintable(text));
    }
    // The header's own size hint covers the heading, so no heading may be cut off.
    QVERIFY(list->horizontalHeader()->sectionSizeHint(column) <= shown);
    QCOMPARE(list->horizontalHeader()->sectionResizeMode(column), QHeaderView::Interactive);
    const auto align = list->model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole)
                           .value<Qt::Alignment>();
    QCOMPARE(bool(align & Qt::AlignRight), right);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
  }

  // Dragging a heading's edge resizes its column.
  void HeadingEdgesResizeTheirColumns() {
    ShowActive();
    QHeaderView* header = m_dlg->ListCtrl()->horizontalHeader();
    const int before = header->sectionSize(FileListModel::kChannels);
    // The last pixel column of the heading, where the header takes a press as grabbing the edge
    // between two sections.
    const int edge = header->sectionViewportPosition(FileListModel::kChannels) + before - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(header->viewport(), QPoint(edge + 40, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 40, y));
    QCOMPARE(header->sectionSize(FileListModel::kChannels), before + 40);
    // SortColumn stays at -1, meaning not sorted, since pressing and releasing on a heading could
    // also be taken for a click that sorts.
    QCOMPARE(m_dlg->ListCtrl()->SortColumn(), -1);  // a drag is no click
  }

  void TooltipsCarryTheTableTexts_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("tip");
    QTest::newRow("1070") << 1070 << "Add OGG/MP3/WAV files";
    QTest::newRow("1033") << 1033 << "Add OGG/MP3/WAV files from a folder";
    QTest::newRow("1071") << 1071 << "Remove all files from list";
    QTest::newRow("1001") << 1001 << "Convert all files to MP3 format";
    QTest::newRow("1004") << 1004 << "Convert all files to OGG format";
    QTest::newRow("1002") << 1002 << "Convert all files to WAV format";
    QTest::newRow("1085") << 1085 << "Convert all files to FLAC format";
    QTest::newRow("1086") << 1086 << "Convert all files to OPUS format";
    QTest::newRow("1017") << 1017 << "Options";
    QTest::newRow("32784") << 32784 << "Visit Tarnwick Homepage";
    QTest::newRow("1056") << 1056 << "Help";
    QTest::newRow("1039") << 1039 << "Minimize";
    QTest::newRow("1000") << 1000 << "Close";
  }
  void TooltipsCarryTheTableTexts() {
    QFETCH(int, number);
    QFETCH(QString, tip);
    CHoverButton* button = m_dlg->Button(number);
    QVERIFY(button != nullptr);
    QCOMPARE(button->toolTip(), tip);
    // The delay comes from the style, so it is asked for with the button itself, whose style may
    // differ from the application's.
    QCOMPARE(button->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, button), 300);
  }

  void HoverShowsTheWhitePlateAndLeavingRestoresIt() {
    ShowActive();
    CHoverButton* button = m_dlg->Button(IDC_ADD_FILES);
    QVERIFY(!button->ShowsHoverFace());
    const QImage grey = button->grab().toImage();
    // The events are sent by hand, so the result does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(button, &enter);
    QVERIFY(button->ShowsHoverFace());
    const QImage white = button->grab().toImage();
    QVERIFY(grey != white);
    // A point near the plate's left edge, away from the middle where a caption's colour could be
    // hit.
    QColor centreLeft = white.pixelColor(6, 13);
    QVERIFY2(centreLeft.lightness() > grey.pixelColor(6, 13).lightness(), "hover face is lighter");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    QVERIFY(!button->ShowsHoverFace());
    // The picture must match the first one pixel for pixel, so nothing of the hover face may stay
    // behind.
    QCOMPARE(button->grab().toImage(), grey);
  }

  void TabWalksTheControlsInTableOrder() {
    ShowActive();
    m_dlg->ListCtrl()->setFocus(Qt::TabFocusReason);
    QStringList order;
    // Thirteen buttons and then the list again: the fourteenth Tab has to close the circle.
    for (int i = 0; i < 14; ++i) {
      // Each key goes to whatever has the focus at that moment, so a control that swallowed Tab
      // would show up as a repeated name.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, (QStringList{"1070", "1033", "1071", "1001", "1004", "1002", "1085", "1086",
                                 "1017", "32784",
                                 "1056", "1039", "1000", "1008"}));
  }

  // Focus from the keyboard shows a dotted rectangle in the caption colour
  // inside the plate; focus given otherwise shows none.
  void KeyboardFocusShowsTheDottedRectangle_data() {
    // The number of Tab presses follows the order checked in the test above, so adding a control
    // to the chain changes the rows after it.
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("tabs");  // Tab presses from the list
    QTest::newRow("Add Files") << int(IDC_ADD_FILES) << 1;
    QTest::newRow("Convert to OPUS") << int(IDC_CONVERT_OPUS) << 8;
    QTest::newRow("Options") << int(IDC_OPTIONS) << 9;
    QTest::newRow("web link") << int(IDC_HOMEPAGE) << 10;
    QTest::newRow("close") << int(IDC_CLOSE) << 13;
  }
  void KeyboardFocusShowsTheDottedRectangle() {
    QFETCH(int, number);
    QFETCH(int, tabs);
    ShowActive();
    CHoverButton* button = m_dlg->Button(number);
    const QImage plain = button->grab().toImage();
    // Focus set by the program is real focus but brings no dotted rectangle, so the picture must
    // equal the one without focus.
    button->setFocus(Qt::OtherFocusReason);
    QVERIFY(button->hasFocus());
    QVERIFY(!button->ShowsFocusCue());
    QCOMPARE(button->grab().toImage(), plain);

    // Focus starts again at the list, from where the Tab presses in the data are counted.
    m_dlg->ListCtrl()->setFocus(Qt::MouseFocusReason);
    for (int i = 0; i < tabs; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(button));
    QVERIFY(button->ShowsFocusCue());
    const QImage cued = button->grab().toImage();
    const QRect r = button->FocusRect();
    QVERIFY(button->rect().contains(r));
    if (number == IDC_ADD_FILES || number == IDC_OPTIONS) {
      QCOMPARE(r, QRect(3, 3, 100, 20));  // inside the 106 x 26 plate
    }
    // Every other pixel of the rectangle's top edge is the caption colour.
    const QColor colour = button->CurrentTextColour();
    int dots = 0;
    // The right end is included because QRect counts its last pixel in. On 100 pixels 50 dots are
    // expected, with one either way allowed for where the pattern starts.
    for (int x = r.left(); x <= r.right(); ++x) dots += cued.pixelColor(x, r.top()) == colour;
    QVERIFY2(dots >= r.width() / 2 - 1 && dots <= r.width() / 2 + 1,
             qPrintable(QString("%1 dots on %2 pixels").arg(dots).arg(r.width())));
    // Adds the left edge to the same count. For the 100 x 20 rectangle the sum must be above 50 +
    // 6 = 56, which the top edge alone, with 51 at most, cannot reach.
    for (int y = r.top(); y <= r.bottom(); ++y) dots += cued.pixelColor(r.left(), y) == colour;
    QVERIFY(dots > r.width() / 2 + r.height() / 3);

    // Leaving the button takes the rectangle away.
    QTest::keyClick(button, Qt::Key_Tab);
    QVERIFY(!button->hasFocus());
    QCOMPARE(button->grab().toImage(), plain);
  }

  void SpaceAndEnterPressTheFocusedButton_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Enter") << int(Qt::Key_Return);
  }
  void SpaceAndEnterPressTheFocusedButton() {
    QFETCH(int, key);
    ShowActive();
    m_dlg->ListCtrl()->setFocus();
    QTest::keyClick(m_dlg->ListCtrl(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m_dlg->Button(IDC_ADD_FILES)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    // Waits, since a key may press the button for a moment before its command runs. The count of
    // exactly one also rules out a second press by the same key.
    QTRY_COMPARE(m_chooser.fileCalls, 1);
    QVERIFY(m_dlg->isVisible());
  }

  void EnterAndEscapeLeaveTheWindowOpen_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("onList");
    QTest::newRow("Enter on window") << int(Qt::Key_Return) << false;
    QTest::newRow("Escape on window") << int(Qt::Key_Escape) << false;
    QTest::newRow("Enter on list") << int(Qt::Key_Return) << true;
    QTest::newRow("Escape on list") << int(Qt::Key_Escape) << true;
  }
  void EnterAndEscapeLeaveTheWindowOpen() {
    QFETCH(int, key);
    QFETCH(bool, onList);
    ShowActive();
    QWidget* target = onList ? static_cast<QWidget*>(m_dlg->ListCtrl()) : m_dlg.get();
    QTest::keyClick(target, Qt::Key(key));
    // Handles posted events first, so that a close which was merely queued would have happened
    // before the check.
    QCoreApplication::processEvents();
    QVERIFY(m_dlg->isVisible());
  }

  void CloseButtonClosesAndMinimiseMinimises() {
    ShowActive();
    bool closing = false;
    // Changes this one hook and leaves the others as they are.
    m_dlg->Hooks().closing = [&] { closing = true; };
    QTest::mouseClick(m_dlg->Button(IDC_MINIMISE), Qt::LeftButton);
    QTRY_VERIFY(m_dlg->isMinimized());
    // Brought back from minimised so that the close button is clicked in a window that is on the
    // screen.
    m_dlg->showNormal();
    QTest::mouseClick(m_dlg->Button(IDC_CLOSE), Qt::LeftButton);
    QVERIFY(!m_dlg->isVisible());
    QVERIFY(closing);
  }

  void ButtonsReachTheirHooks_data() {
    QTest::addColumn<int>("number");
    QTest::newRow("1017 Options") << 1017;
    QTest::newRow("1056 help menu") << 1056;
    QTest::newRow("32784 homepage") << 32784;
  }
  void ButtonsReachTheirHooks() {
    QFETCH(int, number);
    ShowActive();
    int called = 0;
    MainCommandHooks hooks;
    // Each hook stores its own button's number, so a button wired to the wrong command is caught
    // as well as one wired to none.
    hooks.options = [&] { called = 1017; };
    hooks.helpButton = [&] { called = 1056; };
    hooks.homepage = [&] { called = 32784; };
    m_dlg->SetCommandHooks(hooks);
    QTest::mouseClick(m_dlg->Button(number), Qt::LeftButton);
    QCOMPARE(called, number);
  }

  // The first start opens the help beside the window and in front of it;
  // later starts open nothing.
  void FirstStartOpensTheHelpBesideTheWindow() {
    ShowActive();
    // The store is new in each test, so for this window it is the first start.
    m_dlg->CheckFirstRunAndHelp();
    QPointer<CHelpWindow> help = m_dlg->Commands().Help().Window();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QVERIFY(!help->isMaximized());
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(help.data()));
    m_dlg->close();
    // Closing the window must also destroy the help, and that may take a turn of the event loop.
    QTRY_VERIFY(help.isNull());

    // A second window on the same store plays the next start. What the first one left in the store
    // is what keeps the help closed.
    auto again = std::make_unique<CMainDlg>(*m_store);
    again->show();
    again->CheckFirstRunAndHelp();
    QVERIFY(!again->Commands().Help().Window());
  }

  void WebLinkShowsTheAddressItOpens() {
    ShowActive();
    CHoverButton* link = m_dlg->Button(IDC_HOMEPAGE);
    QCOMPARE(link->text(), QString("tarnwick.example"));
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(m_opener.urls, QList<QUrl>{QUrl(kWebSiteAddress)});
    // The caption is the address without its scheme and without the final slash, so caption and
    // target cannot drift apart unnoticed.
    QCOMPARE(QUrl(kWebSiteAddress).host() + QUrl(kWebSiteAddress).path().chopped(1), link->text());
  }

  void AcceleratorsReachTheirCommands() {
    const std::string a = Ogg("a.ogg"), b = Ogg("b.ogg"), c = Ogg("c.ogg");
    // The rows stand in the order a, b, c, which the checks after each removal depend on.
    m_dlg->AddDroppedPaths(Q({a, b, c}));
    QCOMPARE(m_dlg->RowCount(), 3);
    ShowActive();
    CSortListCtrl* list = m_dlg->ListCtrl();
    list->setFocus();

    // Ctrl+O opens the file dialog.
    QTest::keyClick(list, Qt::Key_O, Qt::ControlModifier);
    // The fake dialog returns no files here, so opening it leaves the three rows alone.
    QCOMPARE(m_chooser.fileCalls, 1);
    const QString other = QStringLiteral(
        "*.m4a *.m4b *.mp4 *.aac *.aif *.aiff *.aifc *.caf *.wma *.asf *.ape *.wv *.mka *.webm "
        "*.ac3 *.mpc *.tta *.w64 *.au *.amr");
    // The complete list in order: first one entry that joins all supported extensions, then one
    // entry per format, and last the entry for all files.
    QCOMPARE(m_chooser.lastFilters,
             QStringList({"All Support Files (*.ogg *.mp3 *.wav *.flac *.opus " + other + ")",
                          "OGG Files (*.ogg)", "MP3 Files (*.mp3)", "WAV Files (*.wav)",
                          "FLAC Files (*.flac)", "OPUS Files (*.opus)",
                          "M4A/AAC Files (*.m4a *.m4b *.mp4 *.aac)",
                          "AIFF Files (*.aif *.aiff *.aifc)", "CAF Files (*.caf)",
                          "WMA Files (*.wma *.asf)", "APE Files (*.ape)", "WavPack Files (*.wv)",
                          "Matroska/WebM Files (*.mka *.webm)", "AC-3 Files (*.ac3)",
                          "Musepack Files (*.mpc)", "TTA Files (*.tta)", "W64 Files (*.w64)",
                          "AU Files (*.au)", "AMR Files (*.amr)", "All Files (*)"}));

    // Delete removes the selected row.
    list->selectRow(1);
    // Row 1 is b, so a and c must remain and c moves up to row 1.
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(m_dlg->RowCount(), 2);
    QCOMPARE(m_dlg->Entry(0).m_path, a);
    QCOMPARE(m_dlg->Entry(1).m_path, c);

    // Ctrl+A selects every row, from the list or from a button.
    list->clearSelection();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(m_dlg->SelectedRows(), (std::vector<int>{0, 1}));
    list->clearSelection();
    // The focus moves to a button, to show that Ctrl+A reaches the list from anywhere in the
    // window.
    m_dlg->Button(IDC_OPTIONS)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m_dlg->Button(IDC_OPTIONS), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(m_dlg->SelectedRows(), (std::vector<int>{0, 1}));
    list->setFocus();

    // Delete with nothing selected removes the current row; without a
    // current row either it says so and removes nothing.
    list->clearSelection();
    // Making a row current also selects it, so the selection is cleared once more. That leaves a
    // current row with nothing selected, the case meant here.
    list->setCurrentIndex(m_dlg->Model().index(0, 0));
    list->clearSelection();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(m_dlg->RowCount(), 1);
    // Row 0 was current, so a is gone and c is the one left.
    QCOMPARE(m_dlg->Entry(0).m_path, c);
    QVERIFY(m_boxes.empty());
    // An invalid index takes the current row away too, so Delete has nothing to work on and has to
    // say so.
    list->setCurrentIndex(QModelIndex());
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(m_dlg->RowCount(), 1);
    QCOMPARE(int(m_boxes.size()), 1);
    QCOMPARE(m_boxes[0].icon, QMessageBox::Information);
    QCOMPARE(m_boxes[0].text, QString("You should select a file at least."));
  }

  // A name that is not UTF-8 is admitted whichever way it arrives, with the
  // path's own bytes.
  void NamesThatAreNotUtf8AreAdmittedEveryWay_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("Add Files, the dialog's text") << "files as text";
    QTest::newRow("Add Files, the dialog's URL") << "files as URL";
    QTest::newRow("Add Folder") << "folder";
    QTest::newRow("drop") << "drop";
    QTest::newRow("command line") << "command line";
  }
  void NamesThatAreNotUtf8AreAdmittedEveryWay() {
    QFETCH(QString, way);
    const std::string folder = Folder("caf\xE9s");  // the folder's name is not UTF-8 either
    const std::string latin1 = Wav("caf\xE9s/caf\xE9.wav", 1, 8000, 800);
    const std::string bytes = Wav("caf\xE9s/x\xFF\xFEy.wav", 1, 8000, 800);
    const std::vector<std::string> files = {latin1, bytes};
    // Where the bytes travel whole, a name shown alike beside them is no
    // obstacle (a text could not tell the two apart).
    if (way != "files as text" && way != "folder") Wav("caf\xE9s/caf\xE8.wav", 1, 8000, 800);
    if (way == "files as text") {
      // Each path is turned into text here and loses its bytes, so the window has to find the file
      // on disk that is shown that way.
      m_chooser.files = Q(files);  // U+FFFD where the bytes were
      QVERIFY(m_chooser.files[0].contains(QChar(0xFFFD)));
      m_dlg->OnAddFiles();
    } else if (way == "files as URL") {
      // Here the bytes travel percent-encoded in the URL and need no search.
      m_chooser.urls = {FileUrl(latin1), FileUrl(bytes)};
      m_dlg->OnAddFiles();
    } else if (way == "folder") {
      // The folder's name arrives as text with a replacement character, so the folder itself must
      // be found again before it can be scanned.
      m_chooser.folder = QString::fromStdString(folder);
      m_dlg->OnAddFolder();
    } else if (way == "drop") {
      QMimeData mime;
      mime.setUrls({FileUrl(latin1), FileUrl(bytes)});
      m_dlg->show();
      QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &mime, Qt::LeftButton,
                            Qt::NoModifier);
      QApplication::sendEvent(m_dlg.get(), &enter);
      QVERIFY(enter.isAccepted());
      QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(m_dlg.get(), &drop);
      // Waited for, because the drop event can return before the files have been added.
      QTRY_COMPARE(m_dlg->RowCount(), 2);
    } else {
      m_dlg->AddDroppedPaths(files);
    }
    QCOMPARE(m_dlg->RowCount(), 2);
    std::vector<std::string> paths = {m_dlg->Entry(0).m_path, m_dlg->Entry(1).m_path};
    // Sorted on both sides, since this test is about the bytes of the paths and not the order of
    // the rows.
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> expected = files;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(paths, expected);
    // The message is worked out even when the check passes, so it must not read the first box of
    // an empty list.
    QVERIFY2(m_boxes.empty(), m_boxes.empty() ? "" : qPrintable(m_boxes[0].text));
    if (way.startsWith("files")) {
      ConvOptions stored;
      LoadOptions(stored, *m_store);
      // The folder is stored with its real bytes and a final slash, even when the dialog gave it
      // as text with replacement characters.
      QCOMPARE(stored.AddFilesFolder, folder + "/");
    }
  }

  // Whichever way files arrive, the list then has the focus and the last
  // row added is current and in view, so the keys work without a click.
  void AddingFocusesTheListOnTheLastRowAdded_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("Add Files") << "files";
    QTest::newRow("Add Folder") << "folder";
    QTest::newRow("drop") << "drop";
    QTest::newRow("command line") << "command line";
  }
  void AddingFocusesTheListOnTheLastRowAdded() {
    QFETCH(QString, way);
    m_dlg->AddDroppedPaths(Q({Wav("first.wav", 1, 8000, 800)}));
    const std::string folder = Folder("many");
    std::vector<std::string> files;
    // Forty files make the list longer than its view, so the last row can be in sight only if the
    // list scrolled. Counting from 100 keeps the names equally long, so they sort in number order.
    for (int i = 0; i < 40; ++i) {
      files.push_back(Wav("many/" + std::to_string(100 + i) + ".wav", 1, 8000, 800));
    }
    ShowActive();
    // The focus is put elsewhere first; otherwise the list might simply have kept it.
    m_dlg->Button(IDC_OPTIONS)->setFocus(Qt::TabFocusReason);
    CSortListCtrl* list = m_dlg->ListCtrl();
    // Clears the current row along with the selection, so a current row found later must come from
    // the adding.
    list->selectionModel()->clear();

    if (way == "files") {
      m_chooser.files = Q(files);
      m_dlg->OnAddFiles();
    } else if (way == "folder") {
      m_chooser.folder = QString::fromStdString(folder);
      m_dlg->OnAddFolder();
    } else if (way == "drop") {
      QMimeData mime;
      mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder))});
      QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &mime, Qt::LeftButton,
                            Qt::NoModifier);
      QApplication::sendEvent(m_dlg.get(), &enter);
      QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(m_dlg.get(), &drop);
      QTRY_COMPARE(m_dlg->RowCount(), 41);
    } else {
      m_dlg->AddDroppedPaths(Q(files));
    }
    QCOMPARE(m_dlg->RowCount(), 41);
    // The window's focus is on the list, and it has it as soon as the
    // window is active (the adding window may just have had that).
    QCOMPARE(m_dlg->focusWidget(), static_cast<QWidget*>(list));
    m_dlg->activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
    // One row from before and 40 new ones make 41, so the last has index 40.
    QCOMPARE(list->currentIndex().row(), 40);
    QVERIFY(list->viewport()->rect().contains(list->visualRect(list->currentIndex())));
    QVERIFY(m_dlg->SelectedRows().empty());  // current, not selected

    // The arrows move from there, Delete removes what they selected.
    QTest::keyClick(list, Qt::Key_Up);
    // Up moves from the current row 40 to 39 and selects it, although nothing was selected before.
    QCOMPARE(m_dlg->SelectedRows(), std::vector<int>{39});
    const std::string removed = m_dlg->Entry(39).m_path;
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(m_dlg->RowCount(), 40);
    // The row that was last has moved up into place 39.
    QVERIFY(m_dlg->Entry(39).m_path != removed);
    QVERIFY(m_boxes.empty());
  }

  void ListKeysAndClicksReachTheirHooks() {
    m_dlg->AddDroppedPaths(Q({Ogg("a.ogg")}));
    ShowActive();
    // The row starts at -2, a value that cannot be confused with -1, should the hook ever be
    // called for no row.
    int menus = 0, doubleRow = -2, help = 0;
    m_dlg->Hooks().listContextMenu = [&](const QPoint&) { ++menus; };
    m_dlg->Hooks().rowDoubleClicked = [&](int row) { doubleRow = row; };
    m_dlg->Hooks().helpTopics = [&] { ++help; };
    CSortListCtrl* list = m_dlg->ListCtrl();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_Menu);
    // The mouse's way to the menu goes to the list's viewport, the two keys to the list itself.
    // All three must reach the same hook, once each.
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(10, 10), list->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(list->viewport(), &right);
    QCOMPARE(menus, 3);
    QTest::keyClick(list, Qt::Key_F1);
    QCOMPARE(help, 1);
    const QRect cell = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(doubleRow, 0);
    // The empty area below the rows is no row.
    doubleRow = -2;
    // A hundred pixels under the only row, where the list is empty.
    const QPoint below(cell.center().x(), cell.bottom() + 100);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(doubleRow, -2);
  }

  void AddFilesGivesTheRowsTheCliLists() {
    // The files differ in length, channels, rate and format, so each column has differing values
    // to compare.
    const std::vector<std::string> files = {Ogg("one.ogg", 44100 * 3, 1), Mp3("two.mp3"),
                                            Wav("three.wav", 2, 22050, 22050 * 2),
                                            Ogg("four.ogg", 70 * 8000, 2)};
    // Has the right extension but not the contents, so it is tried, fails, and must add no row.
    test::WriteFileBytes(m_dir->File("bad.ogg"), "not an ogg file");
    m_chooser.files = Q(files);
    m_chooser.files.push_back(QString::fromStdString(m_dir->File("bad.ogg")));
    QTest::mouseClick(m_dlg->Button(IDC_ADD_FILES), Qt::LeftButton);

    const Rows expected = CliRows(files, StoreFolder());
    // Checked first, so that two empty lists could not pass as equal.
    QCOMPARE(int(expected.size()), 4);
    QCOMPARE(WindowRows(*m_dlg), expected);
    QCOMPARE(m_dlg->Entry(3).m_path, files[3]);
    // The window must be usable again and the wait cursor gone, even though one of the files
    // failed.
    QVERIFY(m_dlg->isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // The failed file is named in one warning.
    QCOMPARE(int(m_boxes.size()), 1);
    QCOMPARE(m_boxes[0].icon, QMessageBox::Warning);
    QVERIFY(m_boxes[0].text.startsWith("Failed to load the following files.\n\n"));
    QVERIFY(m_boxes[0].text.contains(QString::fromStdString(m_dir->File("bad.ogg"))));

    // A cancelled dialog changes nothing.
    m_chooser.files.clear();
    m_dlg->OnAddFiles();
    QCOMPARE(m_dlg->RowCount(), 4);
  }

  // Add Files opens where files were last added from, kept in the store as
  // Folder is; Add Folder keeps its own folder.
  void AddFilesOpensInTheFolderLastAddedFrom() {
    // Set to a different folder to show that Add Files does not start in the one kept for Add
    // Folder.
    m_dlg->Options().Folder = "/somewhere/else/";
    m_dlg->OnAddFiles();
    QCOMPARE(m_chooser.lastFilesStart, QString());  // never added from anywhere
    Folder("first");
    m_chooser.files = Q({Ogg("first/a.ogg"), Ogg("first/b.ogg")});
    m_dlg->OnAddFiles();
    m_chooser.files.clear();
    m_dlg->OnAddFiles();
    // The dialog is given the folder without its final slash, while the store keeps it with one.
    QCOMPARE(m_chooser.lastFilesStart, QString::fromStdString(m_dir->File("first")));
    ConvOptions stored;
    LoadOptions(stored, *m_store);
    QCOMPARE(stored.AddFilesFolder, m_dir->File("first") + "/");
    // The value set above lives in this window's options only. Add Files saves its own folder and
    // must not write that one along with it.
    QCOMPARE(stored.Folder, std::string());  // not written by Add Files

    // A new window (the next run) starts there too.
    m_dlg = std::make_unique<CMainDlg>(*m_store);
    m_dlg->SetFileChooser(&m_chooser);
    m_dlg->OnAddFiles();
    QCOMPARE(m_chooser.lastFilesStart, QString::fromStdString(m_dir->File("first")));
    // Three calls on the first window and one on the second; the fake keeps counting because it
    // outlives the window.
    QCOMPARE(m_chooser.fileCalls, 4);
  }

  void AddFolderSavesTheFolderAndGivesTheRowsTheCliLists() {
    const std::string music = Folder("music");
    Folder("music/sub");
    Wav("music/a.wav", 1, 8000, 16000);
    Ogg("music/b.ogg");
    Mp3("music/c.mp3");
    Ogg("music/sub/d.ogg");
    // The final slash is there to be taken off: the dialog has to be given the path without it.
    m_dlg->Options().Folder = m_dir->path() + "/start/";
    m_chooser.folder = QString::fromStdString(music);
    QTest::mouseClick(m_dlg->Button(IDC_ADD_FOLDER), Qt::LeftButton);

    QCOMPARE(m_chooser.lastTitle, QString("Please choose a folder:"));
    QCOMPARE(m_chooser.lastStart, QString::fromStdString(m_dir->path() + "/start"));
    const Rows expected = CliRows({music}, StoreFolder());
    QCOMPARE(int(expected.size()), 4);
    QCOMPARE(WindowRows(*m_dlg), expected);
    // The Ogg file stands before a.wav, so the rows of a folder are not in plain order of names.
    QCOMPARE(QString::fromStdString(WindowRows(*m_dlg)[0][0]), QString("b.ogg"));
    // Folder was saved at once, with its trailing slash.
    ConvOptions stored;
    // Loaded while the window is still open, so the folder cannot have waited for closing to be
    // saved.
    LoadOptions(stored, *m_store);
    QCOMPARE(stored.Folder, music + "/");
    QVERIFY(m_boxes.empty());

    // Remove All empties the list; on an empty list it says so.
    QTest::mouseClick(m_dlg->Button(IDC_REMOVE_ALL), Qt::LeftButton);
    QCOMPARE(m_dlg->RowCount(), 0);
    QCOMPARE(m_dlg->Model().rowCount(), 0);
    QTest::mouseClick(m_dlg->Button(IDC_REMOVE_ALL), Qt::LeftButton);
    QCOMPARE(int(m_boxes.size()), 1);
    QCOMPARE(m_boxes[0].text, QString("There aren't files in list."));
  }

  void DropOfUriListAddsLocalFilesAndFolders() {
    const std::string folder = Folder("dropped");
    Ogg("dropped/x.ogg");
    Wav("dropped/y.wav", 2, 44100, 4410);
    const std::string single = Mp3("single.mp3");
    const std::string shortcut = m_dir->File("to-mp3.lnk");
    // A shortcut to the MP3 file dropped with it. It must not become a row of its own, nor bring
    // its target in a second time.
    test::WriteShortcut(shortcut, "single.mp3", "");
    // Real Ogg data under another extension, which shows that a file is chosen by its name and not
    // by looking inside.
    const std::string text = Ogg("readme.txt");  // not an audio extension: ignored

    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(folder)),
                   QUrl("https://example.invalid/remote.ogg"),
                   QUrl::fromLocalFile(QString::fromStdString(text)),
                   QUrl::fromLocalFile(QString::fromStdString(single)),
                   QUrl::fromLocalFile(QString::fromStdString(shortcut))});
    QVERIFY(mime->hasFormat("text/uri-list"));
    m_dlg->show();
    const QPoint at(300, 200);
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    // A drop is offered first and made second, as the desktop does it; the window accepts both.
    QApplication::sendEvent(m_dlg.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_dlg.get(), &drop);
    QVERIFY(drop.isAccepted());
    QTRY_COMPARE(m_dlg->RowCount(), 3);

    // Two files from the folder and the single one make the three rows, in the order of the drop.
    const Rows expected = CliRows({folder, single}, StoreFolder());
    QCOMPARE(WindowRows(*m_dlg), expected);
    QVERIFY(m_boxes.empty());

    // A drop of nothing local is refused.
    auto* remote = new QMimeData;
    remote->setUrls({QUrl("https://example.invalid/a.ogg")});
    QDragEnterEvent refused(at, Qt::CopyAction, remote, Qt::LeftButton, Qt::NoModifier);
    // Starts out refused, so the flag could be set at the end only if the window had accepted the
    // event.
    refused.setAccepted(false);
    QApplication::sendEvent(m_dlg.get(), &refused);
    QVERIFY(!refused.isAccepted());
    delete remote;
    delete mime;
  }

  void ConvertAllConvertsEveryRowThroughTheProgressWindow() {
    const std::string song = Ogg("song.ogg", 44100 * 4);
    const std::string tone = Wav("tone.wav", 2, 44100, 44100);
    m_dlg->AddDroppedPaths(Q({song, tone}));
    QCOMPARE(m_dlg->RowCount(), 2);
    // Without ConvertAllPairs the WAV row to WAV is skipped with its text.
    m_dlg->Options().ConvertAllPairs = 0;
    m_dlg->show();
    // The song's row holds at block 20 until a pump has seen its progress:
    // on its worker it would otherwise end before the window's first look.
    std::atomic<bool> seenRunning{false};
    PairConverter pipelines;
    const auto holdAtBlock20 = [&](std::size_t block, RowControl&) {
      // Waits at this one block in steps of a millisecond, 10000 at most, so a window that never
      // shows progress makes the test fail after about ten seconds and not hang.
      for (int i = 0; block == 20 && i < 10000 && !seenRunning; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return false;
    };
    // Wraps the real conversion, so the file at the end is a true one; the hook just delays it.
    pipelines.Set(FMT_OGG, FMT_WAV, test::WithBlockHook(ConvertOggToWav, holdAtBlock20));
    m_dlg->SetConverter(pipelines.Make(true));

    struct Seen {
      bool disabled = false, waitCursor = false;
      QString upperText, lowerText;
      int upperMax = 0, upperPos = 0, lowerMax = 0, lowerPos = 0;
      QString statusWhileRunning;
    } seen;
    m_dlg->SetPumpHook([&] {
      auto* progress = qobject_cast<CProgressDlg*>(m_dlg->ActiveProgressWindow());
      // The hook also runs before the progress window is there or on the screen, and there is
      // nothing to read then.
      if (progress == nullptr || !progress->isVisible()) return;
      // Once seen, it stays noted: the hook runs many times, and the window is enabled again at
      // the end.
      seen.disabled = seen.disabled || !m_dlg->isEnabled();
      seen.waitCursor = seen.waitCursor || (QApplication::overrideCursor() != nullptr &&
                                            QApplication::overrideCursor()->shape() == Qt::WaitCursor);
      // The first look that shows the song's progress, while its row holds.
      if (!seenRunning && progress->UpperBar()->value() > 0) {
        seen.upperText = progress->UpperText()->text();
        seen.upperPos = progress->UpperBar()->value();
        seen.upperMax = progress->UpperBar()->maximum();
        seen.statusWhileRunning = Status(0);
        seen.lowerText = progress->LowerText()->text();
        seen.lowerPos = progress->LowerBar()->value();
        seen.lowerMax = progress->LowerBar()->maximum();
        // Set last, since it lets the held row run on; by then the texts and bars have been read.
        seenRunning = true;
      }
    });
    QTest::mouseClick(m_dlg->Button(IDC_CONVERT_WAV), Qt::LeftButton);

    QVERIFY(seenRunning);
    QVERIFY(seen.disabled);
    QVERIFY(seen.waitCursor);
    QVERIFY2(seen.upperText.startsWith("Converting song.ogg..."), qPrintable(seen.upperText));
    // The upper bar counts in pixels of its own width, so its maximum is compared with that of a
    // fresh progress window.
    QCOMPARE(seen.upperMax, progress_width());
    QVERIFY(seen.upperPos > 0);
    QCOMPARE(seen.statusWhileRunning, QString(kConvertingText));
    QCOMPARE(seen.lowerText, QString("Converting 1 of 2 file(s) to WAV..."));
    QCOMPARE(seen.lowerMax, 2);
    // The lower bar counts the row being worked on, so it shows 1 of 2 while the first is still
    // running.
    QCOMPARE(seen.lowerPos, 1);

    QCOMPARE(Status(0), QString("song.wav"));
    QVERIFY(Status(1).startsWith("Skipped. Please use Brindle"));
    QVERIFY(m_dlg->isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QTRY_COMPARE(m_dlg->ActiveProgressWindow(), nullptr);
    QCOMPARE(m_dlg->Entry(0).m_targetPath, m_dir->File("song.wav"));
    // A plain WAV header takes 44 bytes, so anything larger holds sound as well.
    QVERIFY(test::ReadFileBytes(m_dir->File("song.wav")).size() > 44);
    // The first written file is shown in the file manager.
    QCOMPARE(m_opener.shown, QStringList{QString::fromStdString(m_dir->File("song.wav"))});
  }

  // The file manager is tried after every batch, but its failure is said
  // once a run, with the option that switches the attempt off.
  void BrowseOutputFolderFailureIsSaidOnce() {
    m_dlg->AddDroppedPaths(Q({Ogg("song.ogg", 4410)}));
    // The second batch meets the file of the first. Overwriting makes it write again, so that it
    // too has a file to show.
    m_dlg->Options().TargetExistsOpt = TARGET_OVERWRITE;
    m_opener.succeed = false;
    m_dlg->show();
    m_dlg->OnConvertAll(FMT_WAV);
    m_dlg->OnConvertAll(FMT_WAV);
    // Both attempts were made; just the message about the failure is held back the second time.
    QCOMPARE(m_opener.shown.size(), 2);
    QCOMPARE(int(m_boxes.size()), 1);
    QCOMPARE(m_boxes[0].icon, QMessageBox::Warning);
    const QString wav = QString::fromStdString(m_dir->File("song.wav"));
    QCOMPARE(m_boxes[0].text,
             "Cannot show \"" + wav + "\" in a file manager.\n\nNo file manager answered, and "
             "the desktop has no application set up to open the folder \"" +
                 QString::fromStdString(m_dir->path()) + "\".\n\n" +
                 CMainDlg::BrowseOutputFolderHint());
    QVERIFY(m_boxes[0].text.contains(
        "\"Browse output folder while conversion is complete\" is ticked on the Output page"));
  }

  // With two jobs the rows run on worker threads, yet every Status cell is
  // written on the GUI thread and every row ends in its file.
  void TwoJobsWriteStatusCellsOnTheGuiThreadOnly() {
    std::vector<std::string> sources;
    for (int i = 0; i < 4; ++i) sources.push_back(Ogg("s" + std::to_string(i) + ".ogg", 44100 * 2));
    QStringList paths;
    for (const auto& s : sources) paths << QString::fromStdString(s);
    m_dlg->AddDroppedPaths(paths);
    QCOMPARE(m_dlg->RowCount(), 4);
    // Replaces the one job that init sets, because a single row at a time would not test the
    // threads side by side.
    m_dlg->Options().SimultaneousConversions = 2;
    bool offThread = false;
    int pumps = 0;
    m_dlg->SetPumpHook([&] {
      ++pumps;
      offThread = offThread || QThread::currentThread() != qApp->thread();
    });
    // A direct connection runs where the cell is written.
    QObject::connect(&m_dlg->Model(), &QAbstractItemModel::dataChanged, m_dlg.get(), [&] {
      offThread = offThread || QThread::currentThread() != qApp->thread();
    }, Qt::DirectConnection);
    QTest::mouseClick(m_dlg->Button(IDC_CONVERT_WAV), Qt::LeftButton);
    QVERIFY(!offThread);
    // Without a single call of the pump, the check on the thread above would say nothing about it.
    QVERIFY(pumps > 0);
    for (int row = 0; row < 4; ++row) {
      // Rows may finish in another order than they started, but each status has to land in the row
      // of its own source.
      QCOMPARE(Status(row), QString("s%1.wav").arg(row));
      QVERIFY(test::ReadFileBytes(m_dir->File("s" + std::to_string(row) + ".wav")).size() > 44);
    }
  }

  void FailureReasonShowsInTheRow() {
    m_dlg->AddDroppedPaths(Q({Ogg("song.ogg")}));
    PairConverter pipelines;
    // A converter that fails at once with a reason, so the test needs no disk that is really full.
    pipelines.Set(FMT_OGG, FMT_OGG, [](const std::string&, const std::string&, const ConvOptions&,
                            RowControl& control) {
      control.Fail("No space left on the target's file system");
      return false;
    });
    m_dlg->SetConverter(pipelines.Make());
    QTest::mouseClick(m_dlg->Button(IDC_CONVERT_OGG), Qt::LeftButton);
    const QModelIndex cell = m_dlg->Model().index(0, FileListModel::kStatus);
    // The reason stands in the row after the status text, and stays the tooltip.
    QCOMPARE(cell.data(Qt::DisplayRole).toString(),
             QString(kConversionFailureText) +
                 QString::fromUtf8(" — No space left on the target's file system"));
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(),
             QString("No space left on the target's file system"));
    // The reason belongs to the Status cell; the name beside it must not show a tooltip.
    QVERIFY(!m_dlg->Model().index(0, FileListModel::kName).data(Qt::ToolTipRole).isValid());
  }

  // Every side plate has its own Alt letter; the FLAC and OPUS plates, by
  // click or by their letter, hand every row to the batch with their format.
  void ConvertPlatesReachTheirFormats_data() {
    // A key of 0 stands for a mouse click; other values are pressed together with Alt.
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("target");
    QTest::newRow("FLAC by click") << int(IDC_CONVERT_FLAC) << 0 << int(FMT_FLAC);
    QTest::newRow("FLAC by Alt+C") << int(IDC_CONVERT_FLAC) << int(Qt::Key_C) << int(FMT_FLAC);
    QTest::newRow("OPUS by click") << int(IDC_CONVERT_OPUS) << 0 << int(FMT_OPUS);
    QTest::newRow("OPUS by Alt+U") << int(IDC_CONVERT_OPUS) << int(Qt::Key_U) << int(FMT_OPUS);
  }
  void ConvertPlatesReachTheirFormats() {
    QFETCH(int, number);
    QFETCH(int, key);
    QFETCH(int, target);
    QStringList letters;
    for (int n : {1070, 1033, 1071, 1001, 1004, 1002, 1085, 1086, 1017}) {
      const QString text = m_dlg->Button(n)->text();
      const int at = text.indexOf('&');
      QVERIFY2(at >= 0, qPrintable(text));
      // Compared in lower case because Alt letters ignore case. With a letter used twice, Qt would
      // move between the buttons and not press one.
      QVERIFY2(!letters.contains(text.mid(at + 1, 1).toLower()), qPrintable(text));
      letters << text.mid(at + 1, 1).toLower();
    }
    m_dlg->AddDroppedPaths(Q({Ogg("a.ogg"), Ogg("b.ogg")}));
    ShowActive();
    std::vector<std::pair<int, int>> calls;  // (from, to)
    // Notes the pair of formats and reports success without writing anything, since this test asks
    // just what reaches the converter.
    m_dlg->SetConverter([&calls](AudioFormat from, AudioFormat to, const std::string&,
                                 const std::string&, const ConvOptions&, RowControl&) {
      calls.emplace_back(from, to);
      return true;
    });
    if (key == 0) {
      QTest::mouseClick(m_dlg->Button(number), Qt::LeftButton);
    } else {
      QTest::keyClick(m_dlg->ListCtrl(), Qt::Key(key), Qt::AltModifier);
    }
    QTRY_COMPARE(int(calls.size()), 2);  // a mnemonic presses the plate for a moment
    for (const auto& [from, to] : calls) {
      QCOMPARE(from, int(FMT_OGG));
      QCOMPARE(to, target);
    }
    QVERIFY(m_boxes.empty());
  }

  // The window's size and place and the columns' widths come back at the
  // next start; a place on no screen now connected is brought inside one.
  void PlaceAndColumnsAreRemembered_data() {
    QTest::addColumn<QRect>("left");
    QTest::addColumn<bool>("same");
    QTest::newRow("on the screen") << QRect(30, 40, 760, 500) << true;
    QTest::newRow("beyond every screen") << QRect(9000, 7000, 760, 500) << false;
  }
  // Closing the window is what writes its place and columns, and the window made afterwards on the
  // same store has to read them back.
  void PlaceAndColumnsAreRemembered() {
    QFETCH(QRect, left);
    QFETCH(bool, same);
    ShowActive();
    m_dlg->setGeometry(left);
    QHeaderView* header = m_dlg->ListCtrl()->horizontalHeader();
    header->resizeSection(FileListModel::kChannels, 95);
    header->resizeSection(FileListModel::kName, 120);
    // Taken after both changes and before closing, so it includes whatever the list did to the
    // other columns in response.
    const std::vector<int> widths = m_dlg->ListCtrl()->ColumnWidths();
    QCOMPARE(widths[FileListModel::kChannels], 95);
    QVERIFY(m_dlg->close());
    m_dlg = std::make_unique<CMainDlg>(*m_store);
    ShowActive();
    const QRect area = m_dlg->screen()->availableGeometry();
    if (same) {
      QCOMPARE(m_dlg->geometry(), left);
    } else {
      // The size is kept as it was; only the position changes to bring the whole window inside the
      // screen.
      QCOMPARE(m_dlg->size(), left.size());
      QVERIFY(area.contains(m_dlg->geometry()));
    }
    QCOMPARE(m_dlg->ListCtrl()->ColumnWidths(), widths);
  }

  // Original Files and Status take what the window gains; the other columns
  // keep their widths, and at the smallest size Status is still in sight.
  void ColumnsStretchWithTheWindow() {
    ShowActive();
    CSortListCtrl* list = m_dlg->ListCtrl();
    QHeaderView* header = list->horizontalHeader();
    // The columns together are exactly as wide as the visible part of the list: no gap at the
    // right and no scrolling sideways.
    const auto filled = [&] { return header->length() == list->viewport()->width(); };
    // Waits, because the columns are fitted after the window has its new size. The widths taken
    // next would otherwise be halfway values.
    QTRY_VERIFY(filled());
    const std::vector<int> before = list->ColumnWidths();
    m_dlg->resize(m_dlg->size() + QSize(300, 0));
    QTRY_VERIFY(filled());
    const std::vector<int> after = list->ColumnWidths();
    // Runs from Length up to the column before Status, the four that must not change.
    for (int c = FileListModel::kLength; c < FileListModel::kStatus; ++c) QCOMPARE(after[c], before[c]);
    const int nameGain = after[FileListModel::kName] - before[FileListModel::kName];
    const int statusGain = after[FileListModel::kStatus] - before[FileListModel::kStatus];
    QCOMPARE(nameGain + statusGain, 300);
    // Both columns have to take a fair share of the 300 pixels, so giving it all to one of them
    // fails.
    QVERIFY(nameGain > 100 && statusGain > 100);

    m_dlg->resize(CMainDlg::MinimumSize());
    // The list is 560 - 147 = 413 pixels wide at the minimum size, the tightest case for the
    // columns.
    QTRY_COMPARE(list->width(), CMainDlg::MinimumSize().width() - 147);
    QVERIFY(header->sectionViewportPosition(FileListModel::kStatus) +
                header->sectionSize(FileListModel::kStatus) <= list->viewport()->width());
    QVERIFY(header->sectionSize(FileListModel::kStatus) >= CSortListCtrl::kMinStatusWidth);
  }

  // At the end of a batch the title band says what came of it, and the
  // desktop is told only when the window is not the active one.
  void BatchEndIsSummarised_data() {
    QTest::addColumn<bool>("active");
    QTest::newRow("window active") << true;
    QTest::newRow("window in the background") << false;
  }
  void BatchEndIsSummarised() {
    QFETCH(bool, active);
    // Keeps the notifications in a list so that they can be counted and compared with the window's
    // own summary.
    struct Recorder : IDesktopNotifier {
      struct Call { QString title, body; QUrl folder; };
      std::vector<Call> calls;
      void Notify(const QString& t, const QString& b, const QUrl& f) override {
        calls.push_back({t, b, f});
      }
    } notifier;
    SetDesktopNotifier(&notifier);
    const std::string out = m_dir->File("out/");
    // A fixed output folder gives the notification one known folder to name, and with CreateDirs
    // off the files go straight into it.
    m_dlg->Options().DestOutputFolderOpt = DEST_SPECIFIED_FOLDER;
    m_dlg->Options().DestSpecifiedFolder = out;
    m_dlg->Options().CreateDirs = 0;
    QVERIFY(QDir().mkpath(QString::fromStdString(out)));
    m_dlg->AddDroppedPaths(Q({Ogg("a.ogg"), Ogg("b.ogg"), Ogg("c.ogg")}));
    ShowActive();
    // The user turns to another window while the batch runs.
    QWidget other;
    if (!active) {
      // Runs during the batch and acts once: as soon as the other window is visible, it returns at
      // once.
      m_dlg->SetPumpHook([&other] {
        if (other.isVisible()) return;
        other.show();
        other.activateWindow();
      });
    }
    // Fails the middle row and writes the others, so the summary has to count two kinds of result.
    m_dlg->SetConverter([](AudioFormat, AudioFormat, const std::string& from,
                           const std::string& to, const ConvOptions&, RowControl& control) {
      if (from.find("b.ogg") != std::string::npos) {
        control.Fail("Permission denied");
        return false;
      }
      test::WriteFileBytes(to, "converted");
      return true;
    });
    m_dlg->ConvertRows(FMT_MP3, {0, 1, 2});
    // The notifier is a local object, so it is taken out before the checks, any of which may
    // return early.
    SetDesktopNotifier(nullptr);
    // Makes sure the background case really had another window in front, as the rest of the test
    // rests on that.
    QCOMPARE(QApplication::activeWindow() == &other, !active);
    QCOMPARE(Status(1), QString::fromUtf8("Conversion Failure — Permission denied"));
    const QString summary = m_dlg->SummaryLabel()->toolTip();
    // The text stops after the first digit of the seconds because the time varies. It matches a
    // batch of less than ten seconds.
    QVERIFY2(summary.startsWith("2 converted, 0 skipped, 1 failed in 0:0"), qPrintable(summary));
    QVERIFY(!m_dlg->SummaryLabel()->text().isEmpty());
    if (active) {
      QVERIFY(notifier.calls.empty());
      return;
    }
    QCOMPARE(int(notifier.calls.size()), 1);
    QCOMPARE(notifier.calls[0].body, summary);
    QCOMPARE(notifier.calls[0].folder, FileUrl(out));
  }

  void SummaryCountsEveryOutcome_data() {
    QTest::addColumn<QStringList>("statuses");  // "written" for a row that wrote its file
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    // 61400 milliseconds are 61 whole seconds, shown as 1:01; the remaining 400 are dropped.
    QTest::newRow("all written") << QStringList{"written", "written"} << qint64(61'400)
                                 << "2 converted, 0 skipped, 0 failed in 1:01";
    QTest::newRow("skips and failures")
        << QStringList{"Target exists and skipped", QString::fromStdString(SkippedPairText()),
                       "Conversion Failure", "Failed to create folder \"x\""}
        << qint64(499) << "0 converted, 2 skipped, 2 failed in 0:00";
    // Cancelled, still converting and never started all count as cancelled, 1 + 1 + 1 = 3, and the
    // cancelled part appears only when there are any. 3723 seconds are 1 hour, 2 minutes and 3
    // seconds.
    QTest::newRow("cancelled and never reached")
        << QStringList{"written", "Cancelled", "Converting...", ""} << qint64(3'723'000)
        << "1 converted, 0 skipped, 0 failed, 3 cancelled in 1:02:03";
  }
  void SummaryCountsEveryOutcome() {
    QFETCH(QStringList, statuses);
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    BatchTally tally;
    tally.elapsedMs = ms;
    for (const QString& s : statuses) {
      // A row that wrote its file shows the file's name, so its text says nothing of success; the
      // second argument does. Other rows are told apart by their status text.
      tally.Count(s == "written" ? OutcomeOf("a.mp3", true) : OutcomeOf(s.toStdString(), false));
    }
    QCOMPARE(BatchSummaryText(tally), text);
  }

  void ConvertAllOnAnEmptyListSaysSo() {
    int pumps = 0;
    m_dlg->SetPumpHook([&] { ++pumps; });
    QTest::mouseClick(m_dlg->Button(IDC_CONVERT_MP3), Qt::LeftButton);
    QCOMPARE(int(m_boxes.size()), 1);
    QCOMPARE(m_boxes[0].icon, QMessageBox::Information);
    QCOMPARE(m_boxes[0].text, QString("There aren't files in list."));
    // The hook was never called, so no batch was started for the empty list.
    QCOMPARE(pumps, 0);
  }

  void CancelInTheProgressWindowEndsTheRowCancelled() {
    // Long enough that Cancel is clicked well before the conversion could finish by itself.
    const std::string song = Ogg("long.ogg", 44100 * 30);
    const std::string after = Ogg("after.ogg");
    m_dlg->AddDroppedPaths(Q({song, after}));
    m_dlg->show();
    // Taken once the sources exist, so any difference at the end comes from the cancelled batch.
    const test::FileTree before = test::ReadFileTree(m_dir->path());
    bool clicked = false;
    m_dlg->SetPumpHook([&] {
      auto* progress = qobject_cast<CProgressDlg*>(m_dlg->ActiveProgressWindow());
      // Waits until the bar has moved, so the cancel meets a row with work under way. After the
      // click the hook does nothing more.
      if (clicked || progress == nullptr || progress->UpperBar()->value() == 0) return;
      // Escape and Enter in the progress window do not cancel.
      QTest::keyClick(progress, Qt::Key_Escape);
      QTest::keyClick(progress, Qt::Key_Return);
      QVERIFY(!progress->Cancelled());
      QTest::mouseClick(progress->CancelButton(), Qt::LeftButton);
      QVERIFY(progress->Cancelled());
      QVERIFY(progress->isVisible());  // Cancel only raises the flag
      clicked = true;
    });
    QTest::mouseClick(m_dlg->Button(IDC_CONVERT_MP3), Qt::LeftButton);
    QVERIFY(clicked);
    QCOMPARE(Status(0), QString(kCancelledText));
    QCOMPARE(Status(1), QString());  // rows after a cancelled one are untouched
    // A cancelled row must not name a target, as there is no finished file.
    QVERIFY(m_dlg->Entry(0).m_targetPath.empty());
    QVERIFY(m_dlg->isEnabled());
    // No target or temporary file is left.
    QCOMPARE(test::ReadFileTree(m_dir->path()), before);
  }

  void CloseIsRefusedWhileWorkRuns() {
    m_dlg->AddDroppedPaths(Q({Ogg("song.ogg", 44100 * 2)}));
    m_dlg->show();
    bool refused = false;
    m_dlg->SetPumpHook([&] {
      // Tries to close while the window is disabled for the batch, and stops trying after the
      // first refusal.
      if (refused || m_dlg->isEnabled()) return;
      m_dlg->close();
      refused = m_dlg->isVisible();
    });
    m_dlg->OnConvertAll(FMT_WAV);
    QVERIFY(refused);
    // The attempt to close must not disturb the batch either: the row still ends in its file.
    QCOMPARE(Status(0), QString("song.wav"));
  }

 private:
  static int progress_width() {
    // Makes a progress window just to read the bar's width, so the test does not repeat a number
    // that belongs to the window's layout.
    CProgressDlg probe(nullptr);
    return static_cast<int>(probe.UpperBarWidth());
  }
};

// Supplies main with the application object that widgets need. The moc file is included below
// because the class with Q_OBJECT is defined here and not in a header.
QTEST_MAIN(MainDlgTest)
#include "main_dlg_test.moc"
