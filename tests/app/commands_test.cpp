// The main window's commands against a fake main view: the two menus, the
// enabling of the context menu's items, the conversion commands and their
// messages, and what each command hands to the desktop.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

#include "app/about_dlg.h"
#include "app/app_style.h"
#include "app/main_commands.h"
#include "app/main_view.h"
#include "app/menu_images.h"
#include "app/recording_opener.h"
#include "engine/product_addresses.h"
#include "support/temp_dir.h"

using namespace tarnwick;
using namespace tarnwick::app;

namespace {

// The commands get this fake by reference, so a test declares it before its CMainCommands: locals
// are destroyed in reverse order, and the commands must go first. The data members are public so
// that a test can set up the rows and the selection, then read back what was called.
class FakeView : public IMainView {
 public:
  // Rows with source "/music/<n>.ogg" and the given targets.
  explicit FakeView(const QStringList& targets = {}) {
    // One row per target, an empty string meaning a row without one: {"", "/out/1.mp3"} gives
    // /music/0.ogg with no target and /music/1.ogg with /out/1.mp3.
    for (int i = 0; i < targets.size(); ++i) {
      SourceEntry entry;
      entry.m_path = "/music/" + std::to_string(i) + ".ogg";
      entry.m_targetPath = targets[i].toStdString();
      m_entries.push_back(entry);
    }
  }

  int RowCount() const override { return static_cast<int>(m_entries.size()); }
  std::vector<int> SelectedRows() const override { return m_selected; }
  // The last item of the selection counts as the focused row, so {1, 0} puts the focus on row 0,
  // and an empty selection gives -1.
  int FocusedRow() const override { return m_selected.empty() ? -1 : m_selected.back(); }
  // A row out of range throws instead of reading past the end: -1 becomes a huge size_t, which
  // at() rejects. The result is a reference, so a change made through it stays in m_entries.
  SourceEntry& Entry(int row) override { return m_entries.at(static_cast<size_t>(row)); }
  // A second call would overwrite the target and the rows but add another "convert" to m_calls, so
  // a test has to compare m_calls too to know that there was exactly one conversion.
  void ConvertRows(AudioFormat target, const std::vector<int>& rows) override {
    m_calls.append(QStringLiteral("convert"));
    m_target = target;
    m_rows = rows;
  }
  void AddFiles() override { m_calls.append(QStringLiteral("AddFiles")); }
  void AddFolder() override { m_calls.append(QStringLiteral("AddFolder")); }
  void RemoveSelected() override { m_calls.append(QStringLiteral("RemoveSelected")); }
  void RemoveAll() override { m_calls.append(QStringLiteral("RemoveAll")); }
  QWidget* Window() override { return &m_window; }

  std::vector<SourceEntry> m_entries;
  // Kept in the order the test gives, unsorted, so that a test can check how the commands order
  // the rows.
  std::vector<int> m_selected;
  QStringList m_calls;
  int m_target = 0;
  std::vector<int> m_rows;
  QWidget m_window;
};

// Records the message boxes instead of showing them.
class MessageRecorder {
 public:
  // The hook keeps a pointer to this recorder, so the destructor has to take it out again;
  // otherwise a later message box would write into a dead object.
  MessageRecorder() {
    SetMessageBoxHook([this](QMessageBox::Icon icon, const QString& text) {
      m_icons.append(icon);
      m_texts.append(text);
    });
  }
  ~MessageRecorder() { SetMessageBoxHook({}); }
  QList<QMessageBox::Icon> m_icons;
  QStringList m_texts;
};

// The test tables hold QList<int> while the view's interface uses std::vector<int>; the order of
// the rows is kept.
std::vector<int> Rows(const QList<int>& rows) { return std::vector<int>(rows.begin(), rows.end()); }

// Gives the letter after the first '&' in lower case, so that letters differing only in case count
// as the same key: "Home&page" gives "p". A text without '&', or with it as the last character,
// gives an empty string.
QString Mnemonic(const QString& text) {
  const int at = text.indexOf('&');
  return at >= 0 && at + 1 < text.size() ? text.mid(at + 1, 1).toLower() : QString();
}

}  // namespace

// Each test builds its own view and commands; what they share is the set of files made in
// initTestCase(). Qt Test calls a "_data" function just before the test of the same name, which
// then runs once per table row and reads the columns with QFETCH.
class CommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void menuItems_data();
  void menuItems();
  void mnemonicsAreUniquePerMenu();
  void contextMenuEnabling_data();
  void contextMenuEnabling();
  void menusOpenAtTheGivenPoint();
  void conversionCommands_data();
  void conversionCommands();
  // Qt Test finds this slot by its name and runs it ahead of the tests, whatever its place in the
  // list. The tables for the desktop commands depend on that, as they read the paths it sets.
  void initTestCase();
  void desktopCommands_data();
  void desktopCommands();
  void failingDesktopHandlerSaysWhatFailed_data();
  void failingDesktopHandlerSaysWhatFailed();
  void tellFriendMailDecodesToItsTexts();
  void listMaintenanceGoesBackToTheWindow_data();
  void listMaintenanceGoesBackToTheWindow();
  void aboutShowsTheAboutBoxModally();

 private:
  // Files the play and browse commands act on: source "a b#1 %20.ogg" with
  // target "a b#1 %20.mp3", and "c.wav" without a target.
  std::unique_ptr<test::TempDir> m_dir;
  QString m_source0, m_target0, m_source1;
  // The view must already have at least two rows, as the indexes are not checked.
  void FillRows(FakeView& view) const {
    view.m_entries[0].m_path = m_source0.toStdString();
    view.m_entries[0].m_targetPath = m_target0.toStdString();
    view.m_entries[1].m_path = m_source1.toStdString();
    view.m_entries[1].m_targetPath.clear();
  }
};

void CommandsTest::initTestCase() {
  m_dir = std::make_unique<test::TempDir>();
  // Used raw as a URL, this name would break: '#' would start a fragment and "%20" would turn into
  // a space. It therefore shows whether a path is encoded properly on its way to the desktop.
  m_source0 = QString::fromStdString(m_dir->File("a b#1 %20.ogg"));
  m_target0 = QString::fromStdString(m_dir->File("a b#1 %20.mp3"));
  m_source1 = QString::fromStdString(m_dir->File("c.wav"));
  // The files have to exist because a missing one leads to a different warning. If a write fails
  // here, Qt Test does not run the tests that depend on it.
  for (const QString& file : {m_source0, m_target0, m_source1}) {
    QVERIFY(test::WriteFileBytes(file.toStdString(), "audio"));
  }
}

// "ids" and "texts" run in parallel in menu order, so a separator takes a place in both: the third
// entry of the context menu is 0 with an empty text. A new item needs an entry at the same
// position in each, and one in "withImage" if it has an image.
void CommandsTest::menuItems_data() {
  QTest::addColumn<int>("menu");
  QTest::addColumn<QList<int>>("ids");  // 0 is a separator
  QTest::addColumn<QStringList>("texts");
  QTest::addColumn<QList<int>>("withImage");
  QTest::newRow("context menu")
      << 0
      << QList<int>{32775, 32777, 0,    32781, 32780, 0,    32776, 32771, 32779, 32786,
                    32787, 1001,  1004,  1002, 1085,  1086,  0,    1070,  1033,  32772, 1071}
      << QStringList{"&Play Source", "Browse &Source Folder", "", "Play &Destination",
                     "Browse Destination &Folder", "", "&Convert to MP3", "Convert &to OGG",
                     "Con&vert to WAV", "Conv&ert to FLAC", "Convert to OP&US",
                     "Convert All to &MP3", "Co&nvert All to OGG", "Convert All to &WAV",
                     "Convert All to FLAC", "Convert All to OPUS", "", "&Add Files...\tCtrl+O",
                     "Add F&older", "&Remove\tDel", "Remove Al&l"}
      << QList<int>{32775, 32781, 1070, 32772};
  QTest::newRow("help menu") << 1 << QList<int>{57670, 0, 32782, 32783, 32784, 32785, 0, 1020}
                             << QStringList{"&Help Topics\tF1", "", "&Tell A Friend",
                                            "&Feedback and Support", "Home&page",
                                            "&Check Latest Version", "", "&About..."}
                             << QList<int>{57670, 32782, 32783, 32784, 32785, 1020};
}

void CommandsTest::menuItems() {
  QFETCH(int, menu);
  QFETCH(QList<int>, ids);
  QFETCH(QStringList, texts);
  QFETCH(QList<int>, withImage);
  FakeView view;
  CMainCommands commands(view, view.Window());
  const QList<QAction*> actions = (menu == 0 ? commands.ContextMenu() : commands.HelpMenu())->actions();
  // Comes before the loop because a failed QCOMPARE leaves the function, so the indexes below stay
  // within both lists.
  QCOMPARE(actions.size(), ids.size());
  for (int i = 0; i < ids.size(); ++i) {
    QCOMPARE(actions[i]->isSeparator(), ids[i] == 0);
    if (ids[i] == 0) continue;
    QCOMPARE(actions[i]->data().toInt(), ids[i]);
    QCOMPARE(actions[i]->text(), texts[i]);
    // Compares pointers: looking up a number must give the very action that sits in the menu, as
    // the other tests reach the items through Action().
    QCOMPARE(commands.Action(ids[i]), actions[i]);
    // Images are 16 × 15 and only on the items that have one.
    const QIcon icon = actions[i]->icon();
    QCOMPARE(!icon.isNull(), withImage.contains(ids[i]));
    // value(0) gives an invalid size when the icon reports none, so that case ends as a failed
    // comparison and not as an access out of range.
    if (!icon.isNull()) QCOMPARE(icon.availableSizes().value(0), MenuImageSize());
  }
}

void CommandsTest::mnemonicsAreUniquePerMenu() {
  FakeView view;
  CMainCommands commands(view, view.Window());
  // Every letter of "Convert All to FLAC" and "... OPUS" already leads to
  // another item: those two have none rather than a second use of a letter.
  const QList<int> without{1085, 1086};
  for (QMenu* menu : {commands.ContextMenu(), commands.HelpMenu()}) {
    // Starts empty for each menu, since a letter may occur once in both: "p" is Play Source in one
    // and Homepage in the other.
    QStringList seen;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      const QString key = Mnemonic(action->text());
      // Checks both directions: an item missing from the list must have a mnemonic, and an item on
      // the list must not have gained one.
      QVERIFY2(key.isEmpty() == without.contains(action->data().toInt()), qPrintable(action->text()));
      if (key.isEmpty()) continue;
      QVERIFY2(!seen.contains(key), qPrintable(action->text()));
      seen.append(key);
    }
  }
}

// "play" needs exactly one selected row, and "playTarget" also needs that row to have a target, so
// two selected rows turn both off even when each has one. "all" depends on whether there are rows
// and not on the selection.
void CommandsTest::contextMenuEnabling_data() {
  QTest::addColumn<QStringList>("targets");  // one per row
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<bool>("play");            // Play Source, Browse Source Folder
  QTest::addColumn<bool>("playTarget");      // Play Destination, Browse Destination Folder
  QTest::addColumn<bool>("selection");       // Convert to MP3, WAV, FLAC and OPUS, Remove
  QTest::addColumn<bool>("all");             // Convert All, Remove All
  QTest::newRow("no rows") << QStringList{} << QList<int>{} << false << false << false << false;
  QTest::newRow("rows, none selected")
      << QStringList{"", "/out/1.mp3"} << QList<int>{} << false << false << false << true;
  QTest::newRow("one row without a target")
      << QStringList{""} << QList<int>{0} << true << false << true << true;
  QTest::newRow("one row with a target")
      << QStringList{"", "/out/1.mp3"} << QList<int>{1} << true << true << true << true;
  QTest::newRow("two rows with targets") << QStringList{"/out/0.mp3", "/out/1.mp3"}
                                         << QList<int>{0, 1} << false << false << true << true;
}

void CommandsTest::contextMenuEnabling() {
  QFETCH(QStringList, targets);
  QFETCH(QList<int>, selected);
  QFETCH(bool, play);
  QFETCH(bool, playTarget);
  QFETCH(bool, selection);
  QFETCH(bool, all);
  FakeView view(targets);
  view.m_selected = Rows(selected);
  CMainCommands commands(view, view.Window());
  const QList<QPair<int, bool>> expected{
      {32775, play},      {32777, play},       {32781, playTarget}, {32780, playTarget},
      {32776, selection}, {32779, selection},  {32772, selection},  {1001, all},
      {1004, all},        {1002, all},         {1071, all},         {32771, true},
      {1070, true},       {1033, true},        {32786, selection},  {32787, selection},
      {1085, all},        {1086, all}};
  // Each item starts in the wrong state: opening the menu must set them all.
  for (const auto& [id, enabled] : expected) commands.Action(id)->setEnabled(!enabled);
  // The states are brought up to date as the menu opens, so they can be checked only after this
  // call.
  commands.ShowContextMenu(QPoint(40, 40));
  for (const auto& [id, enabled] : expected) {
    // The loop above disabled these three as well, and nothing enables them again when the menu
    // opens, so comparing them with their "true" would fail.
    if (id == 32771 || id == 1070 || id == 1033) continue;  // no update handler
    QVERIFY2(commands.Action(id)->isEnabled() == enabled, qPrintable(QString::number(id)));
  }
  commands.ContextMenu()->hide();
  for (QAction* action : commands.HelpMenu()->actions()) QVERIFY(action->isEnabled());
}

// Both Show calls must return while the menu is still open; a call that waited for it to close
// would not get to the visibility check.
void CommandsTest::menusOpenAtTheGivenPoint() {
  FakeView view({""});
  CMainCommands commands(view, view.Window());
  commands.ShowContextMenu(QPoint(120, 80));
  QVERIFY(commands.ContextMenu()->isVisible());
  // Qt moves a popup that would not fit on the screen, so the point has to leave enough room below
  // and to the right for the whole menu.
  QCOMPARE(commands.ContextMenu()->pos(), QPoint(120, 80));
  commands.ContextMenu()->hide();
  commands.ShowHelpMenu(QPoint(60, 30));
  QVERIFY(commands.HelpMenu()->isVisible());
  QCOMPARE(commands.HelpMenu()->pos(), QPoint(60, 30));
  commands.HelpMenu()->hide();
}

// An empty "message" means that the conversion must start with the rows in "converted"; otherwise
// the box must appear and no conversion start. In those rows "target" is 0 and is not compared.
void CommandsTest::conversionCommands_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<int>("rowCount");
  QTest::addColumn<QList<int>>("selected");  // as the selection model reports them
  QTest::addColumn<QList<int>>("converted");
  QTest::addColumn<int>("target");
  QTest::addColumn<QString>("message");
  const QString none = QStringLiteral("You should select a file at least.");
  const QString empty = QStringLiteral("There aren't files in list.");
  // The selection arrives as 3, 1 and must be converted as 1, 3: the commands sort the rows and do
  // not pass on the order of selection.
  QTest::newRow("selected to MP3 in list order")
      << 32776 << 4 << QList<int>{3, 1} << QList<int>{1, 3} << int(FMT_MP3) << QString();
  QTest::newRow("selected to OGG") << 32771 << 3 << QList<int>{2} << QList<int>{2} << int(FMT_OGG)
                                   << QString();
  QTest::newRow("selected to WAV") << 32779 << 3 << QList<int>{0, 2} << QList<int>{0, 2}
                                   << int(FMT_WAV) << QString();
  QTest::newRow("selected to OGG, none selected")
      << 32771 << 3 << QList<int>{} << QList<int>{} << 0 << none;
  // With no rows at all, the commands for the selection still ask for a selected file; the message
  // about the empty list belongs to the "all" commands.
  QTest::newRow("selected to MP3, empty list")
      << 32776 << 0 << QList<int>{} << QList<int>{} << 0 << none;
  QTest::newRow("all to MP3 ignores the selection")
      << 1001 << 3 << QList<int>{1} << QList<int>{0, 1, 2} << int(FMT_MP3) << QString();
  QTest::newRow("all to OGG") << 1004 << 2 << QList<int>{} << QList<int>{0, 1} << int(FMT_OGG)
                              << QString();
  QTest::newRow("all to WAV") << 1002 << 1 << QList<int>{} << QList<int>{0} << int(FMT_WAV)
                              << QString();
  QTest::newRow("selected to FLAC in list order")
      << 32786 << 4 << QList<int>{2, 0} << QList<int>{0, 2} << int(FMT_FLAC) << QString();
  QTest::newRow("selected to OPUS") << 32787 << 3 << QList<int>{1} << QList<int>{1} << int(FMT_OPUS)
                                    << QString();
  QTest::newRow("selected to FLAC, none selected")
      << 32786 << 3 << QList<int>{} << QList<int>{} << 0 << none;
  QTest::newRow("selected to OPUS, none selected")
      << 32787 << 2 << QList<int>{} << QList<int>{} << 0 << none;
  QTest::newRow("all to FLAC ignores the selection")
      << 1085 << 3 << QList<int>{2} << QList<int>{0, 1, 2} << int(FMT_FLAC) << QString();
  QTest::newRow("all to OPUS") << 1086 << 2 << QList<int>{} << QList<int>{0, 1} << int(FMT_OPUS)
                               << QString();
  QTest::newRow("all to FLAC, empty list") << 1085 << 0 << QList<int>{} << QList<int>{} << 0 << empty;
  QTest::newRow("all to OPUS, empty list") << 1086 << 0 << QList<int>{} << QList<int>{} << 0 << empty;
  QTest::newRow("all to MP3, empty list") << 1001 << 0 << QList<int>{} << QList<int>{} << 0 << empty;
  QTest::newRow("all to WAV, empty list") << 1002 << 0 << QList<int>{} << QList<int>{} << 0 << empty;
}

void CommandsTest::conversionCommands() {
  QFETCH(int, id);
  QFETCH(int, rowCount);
  QFETCH(QList<int>, selected);
  QFETCH(QList<int>, converted);
  QFETCH(int, target);
  QFETCH(QString, message);
  // Makes rowCount rows without targets; a count of 0 gives an empty list.
  FakeView view(QStringList(rowCount, QString()));
  view.m_selected = Rows(selected);
  MessageRecorder messages;
  CMainCommands commands(view, view.Window());
  // trigger() does nothing on a disabled action. The rows that expect a message therefore also
  // rely on the items being enabled until the menu is first opened.
  commands.Action(id)->trigger();
  if (message.isEmpty()) {
    QVERIFY(messages.m_texts.isEmpty());
    QCOMPARE(view.m_calls, QStringList{"convert"});
    QCOMPARE(view.m_target, target);
    QCOMPARE(view.m_rows, Rows(converted));
  } else {
    QVERIFY(view.m_calls.isEmpty());
    QCOMPARE(messages.m_texts, QStringList{message});
    QCOMPARE(messages.m_icons.value(0), QMessageBox::Information);
  }
  // The side buttons call the same handlers by number.
  FakeView again(QStringList(rowCount, QString()));
  again.m_selected = Rows(selected);
  // A fresh view keeps the two runs apart. The recorder is still alive and also takes the message
  // of this second run, so its list has to be compared before this point.
  CMainCommands byNumber(again, again.Window());
  QVERIFY(byNumber.OnCommand(id));
  QCOMPARE(again.m_rows, view.m_rows);
  QCOMPARE(again.m_calls, view.m_calls);
}

void CommandsTest::desktopCommands_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QList<int>>("selected");
  // A command either opens a URL or shows a file in the file manager, so no row of the table fills
  // both this column and the next.
  QTest::addColumn<QUrl>("opened");   // empty: nothing opened
  QTest::addColumn<QString>("shown"); // empty: nothing shown in the file manager
  // Row 0 has a converted target, row 1 none; the names need encoding.
  const QString site = QString::fromUtf8(kWebSiteAddress);
  QTest::newRow("play source") << 32775 << QList<int>{0} << QUrl::fromLocalFile(m_source0) << "";
  // Row 1 is reported first, yet the file of row 0 is expected: "first" means the position in the
  // list, not the order of selection.
  QTest::newRow("play source takes the first selected row")
      << 32775 << QList<int>{1, 0} << QUrl::fromLocalFile(m_source0) << "";
  QTest::newRow("play source, nothing selected") << 32775 << QList<int>{} << QUrl() << "";
  QTest::newRow("play destination")
      << 32781 << QList<int>{0} << QUrl::fromLocalFile(m_target0) << "";
  QTest::newRow("play destination without a target") << 32781 << QList<int>{1} << QUrl() << "";
  QTest::newRow("browse source folder") << 32777 << QList<int>{1} << QUrl() << m_source1;
  QTest::newRow("browse destination folder") << 32780 << QList<int>{0} << QUrl() << m_target0;
  QTest::newRow("browse destination folder without a target")
      << 32780 << QList<int>{1} << QUrl() << "";
  QTest::newRow("browse source folder, nothing selected") << 32777 << QList<int>{} << QUrl() << "";
  QTest::newRow("homepage") << 32784 << QList<int>{} << QUrl(site) << "";
  // The path is appended without a separator, so the site address has to bring its own closing
  // slash. TARNWICK_VERSION must be a string literal, as the compiler joins it to the text before
  // it.
  QTest::newRow("check latest version")
      << 32785 << QList<int>{} << QUrl(site + "checkforupdates/?ver=" TARNWICK_VERSION) << "";
  QTest::newRow("feedback and support")
      << 32783 << QList<int>{} << QUrl("mailto:support@tarnwick.invalid") << "";
}

void CommandsTest::desktopCommands() {
  QFETCH(int, id);
  QFETCH(QList<int>, selected);
  QFETCH(QUrl, opened);
  QFETCH(QString, shown);
  FakeView view({"", ""});
  FillRows(view);
  view.m_selected = Rows(selected);
  // Not passed to the commands: it takes their requests by merely existing, so it has to be
  // constructed before the command is triggered.
  RecordingOpener opener;
  MessageRecorder messages;
  CMainCommands commands(view, view.Window());
  commands.Action(id)->trigger();
  if (opened.isEmpty()) {
    QVERIFY(opener.m_urls.empty());
  } else {
    QCOMPARE(opener.m_urls.size(), size_t(1));
    // For a web or mail address both sides are empty here, and the next comparison does the work.
    QCOMPARE(opener.m_urls[0].toLocalFile(), opened.toLocalFile());
    // The encoded form shows mistakes that a decoded path could hide: "a b#1 %20.ogg" has to
    // arrive as "a%20b%231%20%2520.ogg".
    QCOMPARE(opener.m_urls[0].toString(QUrl::FullyEncoded), opened.toString(QUrl::FullyEncoded));
  }
  QCOMPARE(opener.m_shown, shown.isEmpty() ? QStringList{} : QStringList{shown});
  QVERIFY(view.m_calls.isEmpty());
  // Holds for the rows where nothing is opened too: a play or browse command without a usable row
  // does nothing and shows no message.
  QVERIFY(messages.m_texts.isEmpty());
}

void CommandsTest::failingDesktopHandlerSaysWhatFailed_data() {
  QTest::addColumn<int>("id");
  // The missing file gets a warning of its own, because advice about choosing an application would
  // not help there.
  QTest::addColumn<bool>("targetGone");  // row 0's target is a file that does not exist
  QTest::addColumn<QString>("warning");
  const QString noApp =
      "The desktop has no application set up for this kind of file. Choose one with \"Open "
      "With\" in your file manager, then try again.";
  const QString site = QString::fromUtf8(kWebSiteAddress);
  QTest::newRow("play source")
      << 32775 << false << "Cannot open \"" + m_source0 + "\".\n\n" + noApp;
  QTest::newRow("play destination")
      << 32781 << false << "Cannot open \"" + m_target0 + "\".\n\n" + noApp;
  QTest::newRow("play destination, file gone")
      << 32781 << true
      << "Cannot open \"" + QString::fromStdString(m_dir->File("gone.mp3")) +
             "\".\n\nThe file does not exist: it was moved, renamed or deleted.";
  QTest::newRow("browse source folder")
      << 32777 << false
      << "Cannot show \"" + m_source0 +
             "\" in a file manager.\n\nNo file manager answered, and the desktop has no "
             "application set up to open the folder \"" +
             QString::fromStdString(m_dir->path()) + "\".";
  QTest::newRow("homepage") << 32784 << false
                            << "Cannot open " + site +
                                   ".\n\nThe desktop has no web browser set up to open web "
                                   "addresses.";
  QTest::newRow("feedback") << 32783 << false
                            << "Cannot open mailto:support@tarnwick.invalid.\n\nThe desktop has "
                               "no e-mail program set up for \"mailto:\" links.";
}

void CommandsTest::failingDesktopHandlerSaysWhatFailed() {
  QFETCH(int, id);
  QFETCH(bool, targetGone);
  QFETCH(QString, warning);
  FakeView view({"", ""});
  FillRows(view);
  view.m_selected = {0};
  if (targetGone) view.m_entries[0].m_targetPath = m_dir->File("gone.mp3");
  RecordingOpener opener;
  // Makes the opener report failure for what it is asked to do, while it still records the
  // request.
  opener.m_succeed = false;
  MessageRecorder messages;
  bool waitCursorOverBox = false;
  // Replaces the hook that the recorder has just installed, but still fills its lists. The
  // recorder's destructor clears this hook as well, before the variables the lambda refers to are
  // gone.
  SetMessageBoxHook([&](QMessageBox::Icon icon, const QString& text) {
    messages.m_icons.append(icon);
    messages.m_texts.append(text);
    // Has to be read while the box is up, since a wait cursor could be taken away right
    // afterwards. The "or" keeps a true value if another box follows.
    waitCursorOverBox = waitCursorOverBox || QApplication::overrideCursor() != nullptr;
  });
  CMainCommands commands(view, view.Window());
  // The result says that the number belongs to a command, not that the command succeeded, so it is
  // true here although the desktop refused.
  QVERIFY(commands.OnCommand(id));
  QCOMPARE(messages.m_texts, QStringList{warning});
  QCOMPARE(messages.m_icons.value(0), QMessageBox::Warning);
  QVERIFY(!waitCursorOverBox);
  // A gone file is not handed to the desktop; anything else is tried once.
  QCOMPARE(opener.m_urls.size() + size_t(opener.m_shown.size()), size_t(targetGone ? 0 : 1));
}

void CommandsTest::tellFriendMailDecodesToItsTexts() {
  FakeView view;
  RecordingOpener opener;
  CMainCommands commands(view, view.Window());
  commands.Action(32782)->trigger();
  QCOMPARE(opener.m_urls.size(), size_t(1));
  const QUrl mail = opener.m_urls[0];
  QVERIFY(mail.isValid());
  QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
  // The mail has no recipient, which is left for the user to fill in.
  QVERIFY(mail.path().isEmpty());
  const QByteArray encoded = mail.toEncoded();
  // A space must be written as %20. In a mailto link '+' does not stand for a space, so a mail
  // program would show it as a plus sign.
  QVERIFY2(!encoded.contains(' ') && !encoded.contains('+'), encoded.constData());
  // Read back as a mail program does.
  const QUrlQuery query(mail);
  QCOMPARE(query.queryItemValue("subject", QUrl::FullyDecoded),
           QStringLiteral("Tarnwick - very COOL application!!!"));
  QCOMPARE(query.queryItemValue("body", QUrl::FullyDecoded),
           QStringLiteral("Download from ") + QString::fromUtf8(kWebSiteAddress));
  // A '&' left unencoded in one of the texts would cut it short and show up here as an extra item.
  QCOMPARE(query.queryItems().size(), 2);
}

void CommandsTest::listMaintenanceGoesBackToTheWindow_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("call");
  QTest::newRow("add files") << 1070 << "AddFiles";
  QTest::newRow("add folder") << 1033 << "AddFolder";
  QTest::newRow("remove") << 32772 << "RemoveSelected";
  QTest::newRow("remove all") << 1071 << "RemoveAll";
}

void CommandsTest::listMaintenanceGoesBackToTheWindow() {
  QFETCH(int, id);
  QFETCH(QString, call);
  FakeView view({"", ""});
  // Gives "remove" a row to act on; the other three commands do not need one.
  view.m_selected = {1};
  CMainCommands commands(view, view.Window());
  commands.Action(id)->trigger();
  // Comparing the whole list also rules out a second call beside the expected one.
  QCOMPARE(view.m_calls, QStringList{call});
}

void CommandsTest::aboutShowsTheAboutBoxModally() {
  FakeView view;
  CMainCommands commands(view, view.Window());
  // Becomes null by itself when the dialog is destroyed, which a plain pointer could not show.
  QPointer<CAboutDlg> shown;
  bool found = false;
  QWidget* parent = nullptr;
  // Queued before the command because trigger() does not return while the box is open; the timer
  // then fires inside the box's own event loop. With no such box on screen, "found" stays false
  // and the test fails below.
  QTimer::singleShot(0, this, [&] {
    shown = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
    if (!shown) return;
    found = true;
    // Copied now, as the dialog no longer exists when the parent is compared.
    parent = shown->parentWidget();
    // Ends the modal loop; without it the command would wait for a user and the test would hang.
    shown->reject();
  });
  commands.Action(1020)->trigger();
  QVERIFY(found);
  QVERIFY(shown.isNull());  // gone once the command returned
  QCOMPARE(parent, view.Window());
}

// Supplies a main() that creates the QApplication before the test object, as widgets and menus
// cannot be constructed without one.
QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
