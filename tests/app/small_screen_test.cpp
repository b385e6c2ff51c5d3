// Every window fits a small screen: the program runs at twice the scale on
// the offscreen platform's 800 x 600 screen (400 x 300 logical pixels,
// smaller than any of its windows), and each window must lie inside the
// screen's free area with its buttons in sight.
#include <memory>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include "app/help_window.h"
#include "app/main_commands.h"
#include "app/main_dlg.h"
#include "app/opt_sheet.h"
#include "app/window_placement.h"
#include "platform/registry_store.h"
#include "support/temp_dir.h"

using namespace tarnwick;
using namespace tarnwick::app;

class SmallScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void screenIsSmallerThanTheWindows() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(area.height() < CMainDlg::MinimumSize().height());
  }

  void optionsSheetScrollsItsPagesAndKeepsItsButtonsInSight() {
    QWidget owner;
    owner.show();
    COptSheet sheet(&owner);
    ConvOptions options;
    BuildOptionsSheet(sheet, options);
    bool checked = false;
    QTimer::singleShot(0, &sheet, [&] {
      const QRect area = sheet.screen()->availableGeometry();
      QVERIFY(area.contains(sheet.frameGeometry()));
      QVERIFY(sheet.NaturalSize().height() > area.height());
      // The pages scroll; OK and Cancel lie inside the sheet.
      QVERIFY(sheet.PagesArea()->verticalScrollBar()->maximum() > 0);
      for (QPushButton* b : {sheet.OkButton(), sheet.CancelButton()}) {
        QVERIFY(sheet.rect().contains(QRect(b->mapTo(&sheet, QPoint(0, 0)), b->size())));
      }
      checked = true;
      sheet.reject();
    });
    sheet.exec();
    QVERIFY(checked);
  }

  void helpWindowFitsTheFreeAreaWithItsFrame() {
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    CHelpViewer viewer(&owner);
    viewer.ShowBesideOwner();
    QPointer<CHelpWindow> help = viewer.Window();
    QVERIFY(help);
    const QRect area = owner.screen()->availableGeometry();
    QRect framed = help->geometry();
    const QSize frame = FrameExtra(help);
    framed.adjust(-frame.width() / 2, -(frame.height() - frame.width() / 2), frame.width() / 2,
                  frame.width() / 2);
    QVERIFY2(area.contains(framed), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                   .arg(framed.x())
                                                   .arg(framed.y())
                                                   .arg(framed.width())
                                                   .arg(framed.height())));
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(help.data()));
  }

  void mainWindowStartsInsideTheScreenWithAStoredPlaceOffIt() {
    test::TempDir dir;
    RegistryStore store(dir.File("store"));
    WindowPlacement(store).SetGeometry(WindowPlacement::kMainWindow, QRect(-500, 900, 700, 540));
    CMainDlg dlg(store);
    dlg.show();
    const QRect area = dlg.screen()->availableGeometry();
    // Never below its minimum, so it reaches from the area's top-left corner.
    QCOMPARE(dlg.geometry().topLeft(), area.topLeft());
  }
};

int main(int argc, char** argv) {
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  SmallScreenTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "small_screen_test.moc"
