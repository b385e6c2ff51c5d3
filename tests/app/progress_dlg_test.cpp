// The two progress windows: their layout from dialog units, Cancel raising
// only a flag, keys and close requests never ending the work, and Close()
// deleting the window once events run.
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <memory>

#include "app/add_progress_dlg.h"
#include "app/app_style.h"
#include "app/progress_dlg.h"
#include "app/progress_text.h"

using namespace tarnwick::app;

namespace {
// Both windows come back through their shared base, so one test body can run for either. The
// unique_ptr deletes the window when the test returns, also when a failed check returns early.
std::unique_ptr<CProgressFrame> Make(bool adding) {
  if (adding) return std::make_unique<CAddProgressDlg>(nullptr);
  return std::make_unique<CProgressDlg>(nullptr);
}
}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data feeds its namesake once per
// row. The tests build their own windows, so none depends on what another left behind.
class ProgressDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void ControlsSitAtTheirDialogUnits_data() {
    QTest::addColumn<bool>("adding");
    QTest::addColumn<int>("number");
    QTest::addColumn<QRect>("rect");
    // Values are streamed in the order and types of the columns above. Numbers 207 and 140 stand
    // for the window itself, the others for a child control.
    QTest::newRow("207 window") << false << 207 << DluRect(0, 0, 320, 95);
    QTest::newRow("207 upper text") << false << 1041 << DluRect(7, 7, 306, 8);
    QTest::newRow("207 upper bar") << false << 1016 << DluRect(7, 18, 306, 13);
    QTest::newRow("207 lower text") << false << 1044 << DluRect(7, 39, 306, 8);
    QTest::newRow("207 lower bar") << false << 1045 << DluRect(7, 50, 306, 13);
    QTest::newRow("207 cancel") << false << 1042 << DluRect(135, 72, 50, 16);
    QTest::newRow("140 window") << true << 140 << DluRect(0, 0, 320, 62);
    QTest::newRow("140 text") << true << 1060 << DluRect(7, 7, 306, 8);
    QTest::newRow("140 bar") << true << 1011 << DluRect(7, 18, 306, 13);
    // Number 1042 occurs in both windows at different places (x 135 and 134 units), so the flag
    // has to pick the window first.
    QTest::newRow("140 cancel") << true << 1042 << DluRect(134, 39, 50, 16);
  }
  void ControlsSitAtTheirDialogUnits() {
    QFETCH(bool, adding);
    QFETCH(int, number);
    QFETCH(QRect, rect);
    auto window = Make(adding);
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    // For a window row only the size counts; its position on the screen is not checked.
    if (number == 207 || number == 140) {
      QCOMPARE(window->size(), rect.size());
      return;
    }
    // Controls are found by object name, the number as decimal text, such as "1016".
    auto* control = window->findChild<QWidget*>(QString::number(number));
    QVERIFY(control != nullptr);
    QCOMPARE(control->geometry(), rect);
  }

  // A long file name gives way in its middle: the line keeps its start and
  // the percentage at its end, and fits the window.
  void LongFileNameIsShortenedInTheMiddle_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("long name") << QString("a very long file name, ").repeated(12) + "end.ogg";
    QTest::newRow("long name without spaces") << QString(300, 'x') + ".ogg";
    QTest::newRow("short name") << QString("song.ogg");
  }
  void LongFileNameIsShortenedInTheMiddle() {
    QFETCH(QString, name);
    CProgressDlg window(nullptr);
    window.show();
    const QString text = "Converting " + name + "...42%";
    window.SetUpperText(text.toStdString());
    CProgressText* line = window.UpperText();
    QCOMPARE(line->text(), text);  // the whole text stays the control's text
    const QString shown = line->ShownText();
    QVERIFY(line->fontMetrics().horizontalAdvance(shown) <= line->width());
    QVERIFY2(shown.endsWith("...42%"), qPrintable(shown));
    QVERIFY2(shown.startsWith("Converting "), qPrintable(shown));
    // Shortening must happen exactly when the whole text is too wide, so a short name that comes
    // out altered fails too.
    QCOMPARE(shown == text, line->fontMetrics().horizontalAdvance(text) <= line->width());
  }

  void UpperBarWidthIsTheBarsPixels() {
    CProgressDlg window(nullptr);
    QCOMPARE(int(window.UpperBarWidth()), DluX(306));
    window.SetUpperRange(window.UpperBarWidth());
    window.SetUpperPos(100);
    QCOMPARE(window.UpperBar()->value(), 100);
    window.SetUpperPos(100000);  // beyond the range: full, never past it
    QCOMPARE(window.UpperBar()->value(), window.UpperBar()->maximum());
    // With a range of 2, the three steps go 1, 2 and then stay at 2.
    window.SetLowerRange(2);
    window.SetLowerPos(0);
    window.StepLower();
    window.StepLower();
    window.StepLower();
    QCOMPARE(window.LowerBar()->value(), 2);
    window.SetUpperText("Converting a.ogg...5%");
    QCOMPARE(window.UpperText()->text(), QString("Converting a.ogg...5%"));
  }

  // The bar fills from the left in proportion to its value; the rest of its
  // inside shows the window's colour.
  void BarFillsInProportion_data() {
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("pos");
    QTest::newRow("empty") << 10 << 0;
    QTest::newRow("a quarter") << 8 << 2;
    // Integer division gives no filled pixel here while the inside is narrower than 1000 pixels.
    QTest::newRow("one step of many") << 1000 << 1;
    QTest::newRow("full") << 3 << 3;
    QTest::newRow("beyond the range") << 3 << 7;
  }
  void BarFillsInProportion() {
    QFETCH(int, max);
    QFETCH(int, pos);
    CProgressDlg window(nullptr);
    window.SetUpperRange(max);
    window.SetUpperPos(pos);
    CSmoothBar* bar = window.UpperBar();
    const QImage image = bar->grab().toImage();
    const int inside = bar->width() - 2;
    // One pixel is left out at either edge. Multiplying before dividing keeps the fraction: an
    // inside of 100 with 2 of 8 gives 200 / 8 = 25, so x 1 to 25 are filled and 26 to 100 are not.
    // The min caps 7 of 3 at full.
    const int filled = inside * std::min(pos, max) / max;
    const QColor fill = bar->palette().color(QPalette::Highlight);
    const QColor rest = bar->palette().color(QPalette::Window);
    const int y = bar->height() / 2;
    for (int x = 1; x <= inside; ++x) {
      const QColor expected = x <= filled ? fill : rest;
      QVERIFY2(image.pixelColor(x, y) == expected, qPrintable(QString("pixel %1").arg(x)));
    }
  }

  void CancelKeysAndCloseRequests_data() {
    QTest::addColumn<bool>("adding");
    QTest::newRow("conversion window") << false;
    QTest::newRow("adding window") << true;
  }
  void CancelKeysAndCloseRequests() {
    QFETCH(bool, adding);
    auto window = Make(adding);
    window->ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The keys come before the close request, because that request sets the flag and would hide a
    // key that had set it.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTest::keyClick(window->CancelButton(), Qt::Key_Return);
    QVERIFY(window->isVisible());
    QVERIFY(!window->IsCancelled());
    // A close request from the window system is a Cancel; the window stays.
    window->close();
    QVERIFY(window->isVisible());
    QVERIFY(window->IsCancelled());

    // A new window is needed, as the first one's flag is already set. The second click checks that
    // the button still works and the flag stays up.
    auto fresh = Make(adding);
    fresh->ShowCentred();
    QTest::mouseClick(fresh->CancelButton(), Qt::LeftButton);
    QTest::mouseClick(fresh->CancelButton(), Qt::LeftButton);
    QVERIFY(fresh->IsCancelled());
    QVERIFY(fresh->isVisible());
    QVERIFY(fresh->CancelButton()->isEnabled());
  }

  void CloseRightAfterCreationDeletesTheWindow() {
    // QPointer turns null when its object is destroyed, which lets the test see the deletion
    // without owning the window.
    QPointer<CProgressFrame> window = new CProgressDlg(nullptr);
    window->ShowCentred();
    window->Finish();
    QVERIFY(!window->isVisible());
    // The deletion waits for the event loop, so this check keeps running events until the pointer
    // is null or time runs out.
    QTRY_VERIFY(window.isNull());
  }
};

QTEST_MAIN(ProgressDlgTest)
#include "progress_dlg_test.moc"
