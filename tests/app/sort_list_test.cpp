// Sorting the file list: the comparison of each sort kind, and header clicks
// in the window with their direction rules, the rows' entries, Status texts
// and selection moving with them.
#include <QCollator>
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "app/app_style.h"
#include "app/file_list_model.h"
#include "app/main_dlg.h"
#include "app/sort_kind.h"
#include "app/sort_list_ctrl.h"
#include "app/tool_tip_text.h"
#include "support/audio_maker.h"
#include "support/mp3_maker.h"
#include "support/temp_dir.h"

using namespace tarnwick;
using namespace tarnwick::app;

namespace {
// Checks the file list's ordering first through plain calls and then through the window. Pairs of
// cell texts go straight to CompareCells and SortOrder, while the header test clicks real column
// headings of a CMainDlg and reads the result back from its list, model and entries. Sign cuts a
// comparison result down to -1, 0 or 1, because only its direction matters. The window tests write
// their audio files into a temporary folder, add them as dropped paths and then show the window,
// since cell and heading positions are needed for the events they send. Tooltip tests read the
// text from QToolTip, which is shared by the whole process.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class SortListTest : public QObject {
  Q_OBJECT

 private slots:
  // The kind travels as a plain int and is cast back to SortKind in the test, and sign is the
  // expected direction of text1 against text2.
  void CompareCellsBySortKind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<int>("sign");
    // As plain text "9:59" would come after "10:00", because '9' is greater than '1'; the expected
    // -1 needs the minutes compared as numbers.
    QTest::newRow("minsec 9:59 before 10:00") << int(SORT_MINSEC) << "9:59" << "10:00" << -1;
    QTest::newRow("minsec minutes beyond two digits") << int(SORT_MINSEC) << "100:00" << "99:59" << 1;
    // Leading zeros must not count: both texts stand for one minute and five seconds, so the
    // result is 0 although the strings differ.
    QTest::newRow("minsec equal") << int(SORT_MINSEC) << "01:05" << "1:5" << 0;
    QTest::newRow("minsec without colon is no order") << int(SORT_MINSEC) << "5" << "1:00" << 0;
    QTest::newRow("number 96 before 128 kbps") << int(SORT_NUMBER) << "96 kbps" << "128 kbps" << -1;
    QTest::newRow("number 8000 before 22050 Hz") << int(SORT_NUMBER) << "8000 Hz" << "22050 Hz" << -1;
    QTest::newRow("number fractions") << int(SORT_NUMBER) << "1.75" << "1.5" << 1;
    // Text without a number counts as 0 and so equals "0 kbps"; the next row relies on the same
    // rule to put -3 before it.
    QTest::newRow("number text without one is 0") << int(SORT_NUMBER) << "none" << "0 kbps" << 0;
    QTest::newRow("number negative") << int(SORT_NUMBER) << "-3" << "none" << -1;
    // This holds only if K is 1024: 1024 is more than 1000, while a K of 1000 would make the two
    // equal.
    QTest::newRow("size K after 1000") << int(SORT_SIZE) << "1 K" << "1000" << 1;
    // 1M is 1024K and just exceeds 1023k; the row also covers a lower-case unit and a unit written
    // without a space.
    QTest::newRow("size M after 1023K") << int(SORT_SIZE) << "1M" << "1023k" << 1;
    QTest::newRow("size g after M") << int(SORT_SIZE) << "2 g" << "3000 M" << -1;
    QTest::newRow("size T after 1000G") << int(SORT_SIZE) << "1 T" << "1000 G" << 1;
    QTest::newRow("date year decides") << int(SORT_DATE) << "2019-12-31" << "2020-01-01" << -1;
    // Months and days without padding must still compare as numbers. As text "2020-01-05" would
    // come before "2020-1-4", since '0' is less than '1'.
    QTest::newRow("date day decides") << int(SORT_DATE) << "2020-01-05" << "2020-1-4" << 1;
    QTest::newRow("date one dash is no order") << int(SORT_DATE) << "2020-01" << "1999-01-01" << 0;
    QTest::newRow("hms hour decides") << int(SORT_HMS) << "1:00:00" << "0:59:59" << 1;
    QTest::newRow("hms one colon is no order") << int(SORT_HMS) << "1:00" << "0:00:01" << 0;
    QTest::newRow("text") << int(SORT_TEXT) << "a.ogg" << "b.ogg" << -1;
    QTest::newRow("text equal") << int(SORT_TEXT) << "Stereo" << "Stereo" << 0;
  }
  void CompareCellsBySortKind() {
    QFETCH(int, kind);
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    QFETCH(int, sign);
    const QCollator collator;
    const auto k = static_cast<SortKind>(kind);
    QCOMPARE(Sign(CompareCells(k, text1.toStdString(), text2.toStdString(), collator)), sign);
    // Swapping the arguments must flip the sign, and 0 must stay 0; a sort cannot give consistent
    // results without this symmetry.
    QCOMPARE(Sign(CompareCells(k, text2.toStdString(), text1.toStdString(), collator)), -sign);
    // A sort of the pair follows the comparison both ways, keeping equal texts in order.
    const std::vector<std::string> texts = {text1.toStdString(), text2.toStdString()};
    // SortOrder returns indexes into texts, so {1, 0} means the second text comes first.
    const std::vector<std::size_t> kept = {0, 1}, swapped = {1, 0};
    QCOMPARE(SortOrder(k, texts, true, collator), sign > 0 ? swapped : kept);
    // Descending swaps only when text1 is the smaller. With sign 0 both directions expect {0, 1},
    // so descending is not simply the ascending order reversed.
    QCOMPARE(SortOrder(k, texts, false, collator), sign < 0 ? swapped : kept);
  }

  void TextSortIsCaseSensitive() {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseSensitive);
    // Only inequality is required, because which case comes first is left to the collator's
    // locale.
    QVERIFY(CompareCells(SORT_TEXT, "Song.ogg", "song.ogg", collator) != 0);
  }

  void SortWithoutOrderStaysInBoundsAndKeepsEveryRow() {
    // Texts without a colon compare equal to everything: the sort must still
    // end with each row exactly once.
    std::vector<std::string> texts;
    // Every third text is "n/a" and the others look like "1:01" or "5:05". "n/a" equals both of
    // those while they differ from each other, which breaks the strict weak ordering std::sort
    // demands.
    for (int i = 0; i < 500; ++i) texts.push_back(i % 3 == 0 ? "n/a" : std::to_string(i % 17) + ":0" + std::to_string(i % 10));
    std::vector<std::size_t> order = SortOrder(SORT_MINSEC, texts, true, QCollator());
    std::sort(order.begin(), order.end());
    // After sorting the indexes, position i must hold i; a row listed twice would shift the ones
    // behind it and fail here.
    for (std::size_t i = 0; i < order.size(); ++i) QCOMPARE(order[i], i);
  }

  // A cell whose text is cut short in its column shows the whole text as
  // its tooltip; a cell that fits shows none, and the Status cell keeps the
  // reason the model gives it.
  void CutShortCellsShowTheirWholeTextAsTooltip() {
    test::TempDir dir;
    const std::string name = "a file name longer than the first column can hold.mp3";
    test::TestMp3File mp3;
    // Joint stereo gives the Channels cell the text "Joint Stereo", which the end of the test
    // needs.
    mp3.audio.mode = test::Mp3Mode::kJointStereo;
    QVERIFY(test::WriteTestMp3(dir.File(name), mp3));
    RegistryStore store(dir.File("store"));
    CMainDlg dlg(store);
    dlg.AddDroppedPaths({QString::fromStdString(dir.File(name))});
    QCOMPARE(dlg.RowCount(), 1);
    dlg.SetStatusText(0, "Conversion Failure", "why");
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    CSortListCtrl* list = dlg.ListCtrl();
    // Asks for a tooltip as hovering would: it sends a help event at the centre of row 0's cell
    // and returns the text shown, or an empty string when none appears.
    auto tipAt = [list](int column) {
      QToolTip::hideText();  // hides after a moment
      // The old tip must be gone first, or a cell without a tooltip would seem to show its
      // predecessor's text. The returned "still shown" makes the comparison fail if it never goes.
      if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) return QString("still shown");
      const QPoint pos = list->visualRect(list->model()->index(0, column)).center();
      QHelpEvent help(QEvent::ToolTip, pos, list->viewport()->mapToGlobal(pos));
      QApplication::sendEvent(list->viewport(), &help);
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipAt(FileListModel::kName), QString::fromStdString(name));
    QCOMPARE(tipAt(FileListModel::kLength), QString());  // "00:01" fits
    QCOMPARE(tipAt(FileListModel::kStatus), QString("why"));
    // The Channels column fits "Joint Stereo" whatever the font: no tooltip.
    const QModelIndex channels = list->model()->index(0, FileListModel::kChannels);
    QCOMPARE(channels.data().toString(), QString("Joint Stereo"));
    QVERIFY(!list->CellTextElided(channels));
    QCOMPARE(tipAt(FileListModel::kChannels), QString());
    // The tooltip outlives the dialog's test, so it is hidden here to leave none for the next one.
    QToolTip::hideText();
  }

  void LongTooltipsWrapAtTheScreensWidth_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("path breaks after slashes")
        << QString("/home/ann/Music/").repeated(30) + "song.ogg" << 300;
    // There is no slash or space to break at, so the 500 letters have to be cut inside the word.
    QTest::newRow("one long word breaks where full") << QString(500, 'w') << 200;
    QTest::newRow("short text unchanged") << QString("short.ogg") << 300;
    QTest::newRow("line breaks kept") << QString("first line\n") + QString(200, 'z') << 250;
    // Each of these characters takes two UTF-16 units, so a cut at an arbitrary unit could leave
    // half of one on each line.
    QTest::newRow("characters beyond the basic plane stay whole")
        << QString::fromUtf8("🎵").repeated(120) << 150;
  }
  void LongTooltipsWrapAtTheScreensWidth() {
    QFETCH(QString, text);
    QFETCH(int, width);
    // Measured in the tooltip's own font, since the width of a line depends on it.
    const QFontMetrics metrics(QToolTip::font());
    const QString wrapped = WrapToWidth(text, metrics, width);
    for (const QString& line : wrapped.split('\n')) {
      QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line));
      QVERIFY(!line.isEmpty() || text.isEmpty());
      QVERIFY(line.isEmpty() || !line[0].isLowSurrogate());  // no character split
    }
    // Wrapping may only insert line breaks: with the breaks removed from both, every character
    // must still be there in order. The copies are needed because remove changes its string in
    // place.
    QCOMPARE(QString(wrapped).remove('\n'), QString(text).remove('\n'));
    // Breaks are added exactly when the text is too wide. The short name keeps its 0 breaks, while
    // the text with one break of its own must end up with more.
    QCOMPARE(wrapped.count('\n') == text.count('\n'), metrics.horizontalAdvance(text) <= width);
    if (text.startsWith("/home")) {
      // Takes all lines but the last, which ends in the file name: three breaks make four lines,
      // and the first three must end in a slash.
      for (const QString& line : wrapped.split('\n').mid(0, wrapped.count('\n'))) {
        QVERIFY2(line.endsWith('/'), qPrintable(line));
      }
    }
  }

  void ALongNamesTooltipFitsTheScreen() {
    test::TempDir dir;
    // 244 characters stay below the usual 255-byte limit for a file name but are too wide for one
    // tooltip line.
    const std::string name = std::string(240, 'n') + ".wav";
    test::WriteTestWav16(dir.File(name), 1, 8000, test::MakePcm(1, 8000, 800, test::Signal::kTone));
    RegistryStore store(dir.File("store"));
    CMainDlg dlg(store);
    dlg.AddDroppedPaths({QString::fromStdString(dir.File(name))});
    QCOMPARE(dlg.RowCount(), 1);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    CSortListCtrl* list = dlg.ListCtrl();
    const QPoint pos = list->visualRect(list->model()->index(0, 0)).center();
    QHelpEvent help(QEvent::ToolTip, pos, list->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(list->viewport(), &help);
    QVERIFY(QToolTip::isVisible());
    const QString tip = QToolTip::text();
    QCOMPARE(QString(tip).remove('\n'), QString::fromStdString(name));
    const int screenWidth = dlg.screen()->availableGeometry().width();
    for (const QString& line : tip.split('\n')) {
      QVERIFY(QFontMetrics(QToolTip::font()).horizontalAdvance(line) < screenWidth);
    }
    // Without a break in the tip the width check above would say nothing about wrapping.
    QVERIFY(tip.contains('\n'));
    QToolTip::hideText();
  }

  void HeaderClicksSortTheRows_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("ascending");
    // Added as b.ogg (8000 Hz, 3 s), a.ogg (44100 Hz, 1 s), c.ogg (22050 Hz, 2 s).
    QTest::newRow("name once") << QList<int>{0} << QStringList{"a.ogg", "b.ogg", "c.ogg"} << true;
    QTest::newRow("name twice reverses") << QList<int>{0, 0} << QStringList{"c.ogg", "b.ogg", "a.ogg"} << false;
    QTest::newRow("name thrice ascends") << QList<int>{0, 0, 0} << QStringList{"a.ogg", "b.ogg", "c.ogg"} << true;
    // By number the order is 8000, 22050, 44100; as text 8000 would come last.
    QTest::newRow("freq by number") << QList<int>{3} << QStringList{"b.ogg", "c.ogg", "a.ogg"} << true;
    // Two clicks leave the name column descending, yet the first click on another column starts
    // ascending again.
    QTest::newRow("other column starts ascending") << QList<int>{0, 0, 3} << QStringList{"b.ogg", "c.ogg", "a.ogg"} << true;
    QTest::newRow("length descending") << QList<int>{1, 1} << QStringList{"b.ogg", "c.ogg", "a.ogg"} << false;
    // a.ogg and c.ogg have an empty Status, which sorts before b.ogg's text, and they keep the
    // order in which they were added.
    QTest::newRow("status keeps equal rows in order") << QList<int>{5} << QStringList{"a.ogg", "c.ogg", "b.ogg"} << true;
  }
  void HeaderClicksSortTheRows() {
    QFETCH(QList<int>, clicks);
    QFETCH(QStringList, names);
    QFETCH(bool, ascending);
    test::TempDir dir;
    // Writes an Ogg file of whole seconds and returns its path; 2 s at 22050 Hz make 44100 frames.
    auto ogg = [&](const std::string& name, long rate, std::size_t seconds) {
      test::TestOggSpec spec;
      spec.rate = rate;
      spec.frames = rate * seconds;
      test::WriteTestOgg(dir.File(name), spec);
      return QString::fromStdString(dir.File(name));
    };
    const QStringList paths = {ogg("b.ogg", 8000, 3), ogg("a.ogg", 44100, 1), ogg("c.ogg", 22050, 2)};
    RegistryStore store(dir.File("store"));
    CMainDlg dlg(store);
    dlg.AddDroppedPaths(paths);
    QCOMPARE(dlg.RowCount(), 3);
    dlg.show();
    // Row b.ogg has a Status and its reason; row c.ogg is selected.
    dlg.SetStatusText(0, "Conversion Failure", "why");
    CSortListCtrl* list = dlg.ListCtrl();
    // Row numbers still follow the order of adding here, so row 0 is b.ogg and row 2 is c.ogg;
    // both calls must come before the first click.
    list->selectRow(2);

    QHeaderView* header = list->horizontalHeader();
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), -1);  // no arrow before the first sort
    for (const int column : clicks) {
      // The middle of the heading is clicked because near its edges a press could start resizing
      // the column instead of sorting.
      const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
    QCOMPARE(list->SortColumn(), clicks.back());
    QCOMPARE(list->SortAscending(), ascending);
    // The sorted column's heading shows the arrow of its direction.
    QCOMPARE(header->sortIndicatorSection(), clicks.back());
    QCOMPARE(header->sortIndicatorOrder(), ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    const FileListModel& model = dlg.Model();
    for (int row = 0; row < 3; ++row) {
      const QString name = model.index(row, 0).data().toString();
      QCOMPARE(name, names[row]);
      // The entry moved with its row.
      QVERIFY(QString::fromStdString(dlg.Entry(row).m_path).endsWith("/" + name));
      const QModelIndex status = model.index(row, FileListModel::kStatus);
      if (name == "b.ogg") {
        QCOMPARE(status.data().toString(), QString::fromUtf8("Conversion Failure — why"));
        QCOMPARE(status.data(Qt::ToolTipRole).toString(), QString("why"));
      } else {
        // Only b.ogg was given a Status, so text on another row would mean it stayed at its old
        // position instead of moving with the file.
        QCOMPARE(status.data().toString(), QString());
      }
    }
    // The selection has to follow the file: after two clicks on the name, c.ogg has moved from row
    // 2 to row 0.
    const int selected = int(names.indexOf("c.ogg"));
    QCOMPARE(dlg.SelectedRows(), std::vector<int>{selected});
  }
};

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(SortListTest)
#include "sort_list_test.moc"
