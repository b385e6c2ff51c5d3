// The help book and its window: finding the book beside the program,
// opening one window and bringing it forward, its contents and links, and
// closing it with the main window.
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include "app/app_style.h"
#include "app/help_window.h"
#include "app/recording_opener.h"

using namespace tarnwick::app;

namespace {

// Tests the help viewer against a tiny HTML book that init writes to disk and points the help
// lookup at. The tests build a CHelpViewer on a plain owner widget, or a CHelpWindow directly,
// then check which windows exist, what the browser and the contents list show, and when the window
// is destroyed. The folder override and the message hook are global, so cleanup takes back what
// init installs. Window placement is tested apart from real windows, as pure rectangle arithmetic.
void WriteFile(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(text);
}

// A tiny book: a contents page linking two pages (one link split by markup,
// one page linked twice) and an outside web page.
void WriteBook(const QString& folder) {
  WriteFile(folder + "/index.html",
            "<html><head><title>Tarnwick Help</title></head><body><h1>Contents</h1><ul>"
            "<li><a href=\"adding.html\">Adding <b>files</b></a></li>"
            "<li><a href=\"options.html#mp3\">Options</a></li>"
            "<li><a href=\"adding.html\">Adding again</a></li>"
            "<li><a href=\"https://www.velmora.example/\">Web site</a></li>"
            "</ul></body></html>");
  // The link back is relative, so following it also tests that addresses are resolved against the
  // page being shown.
  WriteFile(folder + "/adding.html",
            "<html><body><h1>Adding files</h1><a href=\"index.html\">Back</a></body></html>");
  WriteFile(folder + "/options.html", "<html><body><h1 id=\"mp3\">MP3 options</h1></body></html>");
}

// Finds help windows by title among the application's top-level widgets. Hidden ones are left out,
// while a minimised one still counts because Qt regards it as visible.
QList<QWidget*> HelpWindows() {
  QList<QWidget*> found;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->windowTitle() == CHelpWindow::Title() && w->isVisible()) found.append(w);
  }
  return found;
}

}  // namespace

class HelpWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void findsTheBookBesideTheProgram_data();
  void findsTheBookBesideTheProgram();
  void programFolderIsThisProgramsFolder();
  void helpTopicsOpensOneWindowAndBringsItForward();
  void missingBookOpensNothingAndSaysNothing();
  void contentsListThePagesOfTheContentsPage();
  void contentsAndLinksNavigate();
  void closingTheOwnerClosesTheHelp_data();
  void closingTheOwnerClosesTheHelp();
  void firstStartOpensTheHelpInFrontBesideTheProgram();
  void placedBesideTheMainWindow_data();
  void placedBesideTheMainWindow();
  void escapeAndCtrlWCloseTheHelp_data();
  void escapeAndCtrlWCloseTheHelp();

 private:
  // Lives as long as the test object, so one folder serves the whole run and init writes the same
  // book over the old one.
  QTemporaryDir m_dir;
  // The message box texts caught by the hook since the last init. Tests that expect silence check
  // that it is empty.
  QStringList m_messages;
};

// Runs before each test function and again before each data row.
void HelpWindowTest::init() {
  QVERIFY(m_dir.isValid());
  WriteBook(m_dir.path() + "/book");
  SetHelpFolderOverride(m_dir.path() + "/book");
  m_messages.clear();
  SetMessageBoxHook([this](QMessageBox::Icon, const QString& text) { m_messages.append(text); });
}

// Runs after failed tests too, so windows left open by an early return do not disturb the window
// counts of the next test.
void HelpWindowTest::cleanup() {
  SetHelpFolderOverride(QString());
  SetMessageBoxHook({});
  for (QWidget* w : HelpWindows()) delete w;
}

void HelpWindowTest::findsTheBookBesideTheProgram_data() {
  QTest::addColumn<QString>("installed");  // relative to the temp folder; empty: none
  QTest::addColumn<bool>("found");
  QTest::newRow("installed beside bin/") << "share/tarnwick/help" << true;
  QTest::newRow("folder without an index") << "" << false;
}

void HelpWindowTest::findsTheBookBesideTheProgram() {
  QFETCH(QString, installed);
  QFETCH(bool, found);
  QTemporaryDir prefix;
  QDir().mkpath(prefix.path() + "/bin");
  // The folder is made in both rows. The second row therefore has the right folder but no
  // index.html in it, which must not count as a book.
  QDir().mkpath(prefix.path() + "/share/tarnwick/help");
  if (!installed.isEmpty()) WriteBook(prefix.path() + "/" + installed);
  const QString folder = FindHelpFolderFrom(prefix.path() + "/bin/");
  // Without an installed book the build tree's book is taken when there is one.
  const QString built = QStringLiteral(TARNWICK_SOURCE_DIR "/res/help");
  const QString fallback = QFileInfo::exists(built + "/index.html") ? built : QString();
  // Both sides are cleaned because the search starts in bin/ and may return a path with dot parts.
  // With neither book present, both sides are empty.
  QCOMPARE(QDir::cleanPath(folder),
           found ? QDir::cleanPath(prefix.path() + "/" + installed) : fallback);
}

void HelpWindowTest::programFolderIsThisProgramsFolder() {
  const QString folder = ProgramFolder();
  QVERIFY(folder.endsWith('/'));
  // Canonical paths drop the trailing slash and resolve symbolic links, so two spellings of the
  // same folder compare equal.
  QCOMPARE(QDir(folder).canonicalPath(), QDir(QCoreApplication::applicationDirPath()).canonicalPath());
}

void HelpWindowTest::helpTopicsOpensOneWindowAndBringsItForward() {
  QWidget owner;
  owner.show();
  CHelpViewer viewer(&owner);
  viewer.ShowTopics();
  // A QPointer turns null when the window is destroyed, so the later checks never touch a dead
  // window.
  QPointer<CHelpWindow> help = viewer.Window();
  QVERIFY(help);
  QCOMPARE(HelpWindows().size(), 1);
  QVERIFY(help->isMaximized());
  QVERIFY(help->isWindow());
  QCOMPARE(help->Browser()->source().fileName(), QStringLiteral("index.html"));

  // Minimising first gives the second ShowTopics something to undo. It must restore this same
  // window and not open a second one.
  help->showMinimized();
  QVERIFY(help->isMinimized());
  viewer.ShowTopics();
  QCOMPARE(viewer.Window(), help.data());
  QCOMPARE(HelpWindows().size(), 1);
  QVERIFY(!help->isMinimized());
  QVERIFY(help->isVisible());
  QVERIFY(m_messages.isEmpty());
}

void HelpWindowTest::missingBookOpensNothingAndSaysNothing() {
  // Replaces the override from init. The book written there still exists, so this also shows that
  // an override without a book does not lead to another one.
  SetHelpFolderOverride(m_dir.path() + "/nothing-here");
  QWidget owner;
  CHelpViewer viewer(&owner);
  viewer.ShowTopics();
  QVERIFY(!viewer.Window());
  QVERIFY(HelpWindows().isEmpty());
  QVERIFY(m_messages.isEmpty());
}

void HelpWindowTest::contentsListThePagesOfTheContentsPage() {
  CHelpWindow help(m_dir.path() + "/book");
  QStringList texts;
  QStringList pages;
  for (int i = 0; i < help.Contents()->count(); ++i) {
    texts.append(help.Contents()->item(i)->text());
    const QUrl page = help.Contents()->item(i)->data(Qt::UserRole).toUrl();
    pages.append(page.fileName() + (page.hasFragment() ? "#" + page.fragment() : QString()));
  }
  // Four links become two entries after the contents page itself: the second link to adding.html
  // is dropped, and so is the web address. The bold markup inside a link leaves just its text, and
  // the fragment stays part of the page's address.
  QCOMPARE(texts, (QStringList{"Contents", "Adding files", "Options"}));
  QCOMPARE(pages, (QStringList{"index.html", "adding.html", "options.html#mp3"}));
  QCOMPARE(help.Contents()->currentRow(), 0);
}

void HelpWindowTest::contentsAndLinksNavigate() {
  // It is never handed to the window, yet the address arrives in it: constructing it is what puts
  // it in place, so it must exist before the web link is followed.
  RecordingOpener opener;
  CHelpWindow help(m_dir.path() + "/book");
  // Changing the current row is enough to load the page; no click is needed.
  help.Contents()->setCurrentRow(1);
  QCOMPARE(help.Browser()->source().fileName(), QStringLiteral("adding.html"));
  QVERIFY(help.Browser()->toPlainText().contains("Adding files"));
  // A link inside a page moves the contents' selection along.
  emit help.Browser()->anchorClicked(QUrl("index.html"));
  QCOMPARE(help.Browser()->source().fileName(), QStringLiteral("index.html"));
  QCOMPARE(help.Contents()->currentRow(), 0);
  // Web links go to the desktop's browser; the help stays where it is.
  emit help.Browser()->anchorClicked(QUrl("https://www.velmora.example/"));
  QCOMPARE(opener.m_urls.size(), size_t(1));
  QCOMPARE(opener.m_urls[0], QUrl("https://www.velmora.example/"));
  QCOMPARE(help.Browser()->source().fileName(), QStringLiteral("index.html"));
}

void HelpWindowTest::closingTheOwnerClosesTheHelp_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("owner closes") << "close";
  QTest::newRow("owner destroyed") << "destroy";
  QTest::newRow("CloseHelp") << "CloseHelp";
  QTest::newRow("owner minimised keeps it") << "minimise";
}

void HelpWindowTest::closingTheOwnerClosesTheHelp() {
  QFETCH(QString, how);
  // On the heap because one row deletes the owner in the middle of the test.
  auto* owner = new QWidget;
  owner->show();
  auto* viewer = new CHelpViewer(owner);
  viewer->ShowTopics();
  QPointer<CHelpWindow> help = viewer->Window();
  QVERIFY(help);
  if (how == "close") owner->close();
  if (how == "destroy") delete owner;
  if (how == "CloseHelp") viewer->Close();
  if (how == "minimise") owner->showMinimized();
  if (how == "minimise") {
    // Gives the event loop time to deliver anything that would wrongly close the help before its
    // presence is checked.
    QTest::qWait(20);
    QVERIFY(help && help->isVisible());
  } else {
    // Waits for destruction, not just hiding, since the QPointer clears only when the object is
    // gone.
    QTRY_VERIFY(help.isNull());
  }
  // The destroy row has deleted the owner already. In the minimise row this delete is what ends
  // the help, as the last check shows.
  if (how != "destroy") delete owner;
  QVERIFY(help.isNull());
}

void HelpWindowTest::firstStartOpensTheHelpInFrontBesideTheProgram() {
  QWidget owner;
  owner.setWindowTitle("Tarnwick");
  owner.resize(300, 200);
  owner.move(20, 20);
  owner.show();
  owner.activateWindow();
  // The owner must be active first, or the later check that the help became the active window
  // would prove little.
  QVERIFY(QTest::qWaitForWindowActive(&owner));
  CHelpViewer viewer(&owner);
  viewer.ShowBesideOwner();
  QPointer<CHelpWindow> help = viewer.Window();
  QVERIFY(help);
  QVERIFY(help->isVisible());
  QVERIFY(!help->isMaximized());
  const QRect area = owner.screen()->availableGeometry();
  // The normal size is an upper bound, as a small screen may force less. The lower limits below
  // catch a window squeezed to something unusable.
  QVERIFY(help->width() <= CHelpWindow::NormalSize().width());
  QVERIFY(help->height() <= CHelpWindow::NormalSize().height());
  QVERIFY(help->width() > 600 && help->height() > 400);
  QVERIFY(area.contains(help->frameGeometry()));
  // The help opens in front, where it is seen.
  QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(help.data()));
  // Opened already: a second call changes nothing; F1 still brings it forward.
  viewer.ShowBesideOwner();
  QCOMPARE(HelpWindows().size(), 1);
  viewer.ShowTopics();
  QCOMPARE(viewer.Window(), help.data());
}

void HelpWindowTest::placedBesideTheMainWindow_data() {
  QTest::addColumn<QRect>("main");
  QTest::addColumn<QSize>("size");
  QTest::addColumn<QRect>("area");
  QTest::addColumn<QPoint>("at");
  const QRect screen(0, 0, 1920, 1050);
  // The main window ends at 100 + 699 = 799, leaving 1920 - 799 = 1121 pixels on the right, enough
  // for 900. The help starts at 799, level with the main window's top.
  QTest::newRow("room on the right") << QRect(100, 100, 699, 538) << QSize(900, 640) << screen
                                     << QPoint(799, 100);
  // On the right 1920 - 1699 = 221 pixels are left, too few. On the left there are 1000, so the
  // help starts at 1000 - 900 = 100.
  QTest::newRow("room on the left only") << QRect(1000, 50, 699, 538) << QSize(900, 640) << screen
                                         << QPoint(100, 50);
  // 1366 x 768 at 150 %: no room either side; the side with more, overlapping.
  QTest::newRow("no room, centred main")
      << QRect(105, 0, 699, 480) << QSize(900, 480) << QRect(0, 0, 910, 480) << QPoint(10, 0);
  QTest::newRow("no room, main at the left")
      << QRect(0, 0, 699, 480) << QSize(900, 480) << QRect(0, 0, 910, 480) << QPoint(10, 0);
  // At y = 700 the help would end at 1340, below the area's 1050, so it moves up to 1050 - 640 =
  // 410.
  QTest::newRow("kept inside the area vertically")
      << QRect(100, 700, 699, 538) << QSize(900, 640) << screen << QPoint(799, 410);
}

void HelpWindowTest::placedBesideTheMainWindow() {
  QFETCH(QRect, main);
  QFETCH(QSize, size);
  QFETCH(QRect, area);
  QFETCH(QPoint, at);
  const QPoint placed = PlaceBeside(main, size, area);
  QCOMPARE(placed, at);
  // Holds for each row because each size given fits its area; keep that so when adding rows.
  QVERIFY(area.contains(QRect(placed, size)));
}

void HelpWindowTest::escapeAndCtrlWCloseTheHelp_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
  QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
}

void HelpWindowTest::escapeAndCtrlWCloseTheHelp() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QWidget owner;
  owner.show();
  CHelpViewer viewer(&owner);
  viewer.ShowTopics();
  QPointer<CHelpWindow> help = viewer.Window();
  QVERIFY(help);
  help->activateWindow();
  // The keys are sent to an active window, as they would be for a user.
  QVERIFY(QTest::qWaitForWindowActive(help));
  // From the page or from the contents, wherever the focus is.
  help->Browser()->setFocus();
  QTest::keyClick(help->Browser(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  QTRY_VERIFY(help.isNull());
  QVERIFY(owner.isVisible());
}

QTEST_MAIN(HelpWindowTest)
#include "help_window_test.moc"
