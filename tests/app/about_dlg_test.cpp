// The About box: its texts and layout, its three links and two buttons, and
// what they hand to the desktop.
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>
#include <QtTest>

#include "app/about_dlg.h"
#include "app/app_style.h"
#include "app/link_label.h"
#include "app/recording_opener.h"
#include "engine/product_addresses.h"

using namespace tarnwick;
using namespace tarnwick::app;

class AboutDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void textsAndButtons();
  void everyTextFitsItsControl();
  void links_data();
  void links();
  void clickingALink_data();
  void clickingALink();
  void linkColourFollowsHoverAndVisit();
  void buttons_data();
  void buttons();
};

void AboutDlgTest::textsAndButtons() {
  CAboutDlg about;
  QCOMPARE(about.windowTitle(), QStringLiteral("About Tarnwick"));
  QCOMPARE(about.size(), QSize(DluX(290), DluY(141)));
  QStringList labels;
  for (QLabel* label : about.findChildren<QLabel*>()) {
    if (!qobject_cast<CLinkLabel*>(label) && !label->text().isEmpty()) labels.append(label->text());
  }
  QCOMPARE(labels, (QStringList{"Tarnwick v" TARNWICK_VERSION, kMakerNoticeLine1, kMakerNoticeLine2}));
  QCOMPARE(about.Button(1)->text(), QStringLiteral("OK"));
  QVERIFY(about.Button(1)->isDefault());
  QCOMPARE(about.Button(1062)->text(), QStringLiteral("&Check for Updates"));
  QCOMPARE(about.Button(1061)->text(), QStringLiteral("Tell a Friend"));
  QCOMPARE(about.Button(1061)->geometry(), DluRect(208, 43, 75, 14));
}

void AboutDlgTest::everyTextFitsItsControl() {
  CAboutDlg about;
  about.show();
  const QRect face = about.rect();
  for (QLabel* label : about.findChildren<QLabel*>()) {
    const QFontMetrics metrics(label->font());
    QVERIFY2(face.contains(label->geometry()), qPrintable(label->text()));
    if (label->text().isEmpty()) continue;
    QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(), qPrintable(label->text()));
    QVERIFY2(metrics.height() <= label->height(), qPrintable(label->text()));
  }
  for (QPushButton* button : about.findChildren<QPushButton*>()) {
    const QFontMetrics metrics(button->font());
    const QString text = QString(button->text()).remove('&');
    QVERIFY2(face.contains(button->geometry()), qPrintable(text));
    QVERIFY2(metrics.horizontalAdvance(text) + 8 <= button->width(), qPrintable(text));
    QVERIFY2(metrics.height() + 4 <= button->height(), qPrintable(text));
  }
}

void AboutDlgTest::links_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("link");
  QTest::addColumn<QPoint>("topLeft");
  QTest::newRow("homepage") << 1067 << "Visit Tarnwick Homepage" << QString(kWebSiteAddress)
                            << DluRect(35, 99, 0, 0).topLeft();
  QTest::newRow("support") << 1059 << "Feedback and Support"
                           << QString("mailto:") + kSupportAddress << DluRect(35, 112, 0, 0).topLeft();
  QTest::newRow("LAME") << 1074 << "The program uses LAME MP3 encoder" << QString(kLameAddress)
                        << DluRect(34, 125, 0, 0).topLeft();
}

void AboutDlgTest::links() {
  QFETCH(int, id);
  QFETCH(QString, text);
  QFETCH(QString, link);
  QFETCH(QPoint, topLeft);
  CAboutDlg about;
  CLinkLabel* label = about.Link(id);
  QVERIFY(label);
  QCOMPARE(label->text(), text);
  QCOMPARE(label->Url(), link);
  QCOMPARE(label->toolTip(), link);
  QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
  // Always underlined, unvisited, and fitted to its text from its top-left.
  QCOMPARE(label->Underline(), 1);
  QVERIFY(label->font().underline());
  QVERIFY(!label->Visited());
  QCOMPARE(label->CurrentColour(), CLinkLabel::LinkColour());
  QCOMPARE(label->geometry().topLeft(), topLeft);
  QCOMPARE(label->width(), QFontMetrics(label->font()).horizontalAdvance(text) + 2);
}

void AboutDlgTest::clickingALink_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("link");
  QTest::addColumn<bool>("opens");
  QTest::newRow("homepage") << 1067 << QString(kWebSiteAddress) << true;
  QTest::newRow("support") << 1059 << QString("mailto:") + kSupportAddress << true;
  QTest::newRow("LAME") << 1074 << QString(kLameAddress) << true;
  QTest::newRow("no handler") << 1067 << QString(kWebSiteAddress) << false;
}

void AboutDlgTest::clickingALink() {
  QFETCH(int, id);
  QFETCH(QString, link);
  QFETCH(bool, opens);
  RecordingOpener opener;
  opener.m_succeed = opens;
  QStringList warnings;
  SetMessageBoxHook([&](QMessageBox::Icon icon, const QString& text) {
    if (icon == QMessageBox::Warning) warnings.append(text);
  });
  CAboutDlg about;
  about.show();
  CLinkLabel* label = about.Link(id);
  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, 3));
  SetMessageBoxHook({});
  QCOMPARE(opener.m_urls.size(), size_t(1));
  QCOMPARE(opener.m_urls[0], QUrl(link));
  QCOMPARE(label->Visited(), opens);
  QCOMPARE(label->CurrentColour(), opens ? CLinkLabel::VisitedColour() : CLinkLabel::LinkColour());
  QCOMPARE(warnings, opens ? QStringList{}
                           : QStringList{"Unable to open hyperlink:\n\nThere is no application "
                                         "associated\nwith the given filename extension."});
}

void AboutDlgTest::linkColourFollowsHoverAndVisit() {
  RecordingOpener opener;
  CAboutDlg about;
  about.show();
  CLinkLabel* label = about.Link(1067);
  const QPointF inside(3, 3);
  QEnterEvent enter(inside, label->mapTo(&about, inside), label->mapToGlobal(inside));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(label, &enter);
  QCOMPARE(label->CurrentColour(), CLinkLabel::HoverColour());
  QCoreApplication::sendEvent(label, &leave);
  QCOMPARE(label->CurrentColour(), CLinkLabel::LinkColour());
  label->Activate();
  QCoreApplication::sendEvent(label, &enter);
  QCOMPARE(label->CurrentColour(), CLinkLabel::HoverColour());
  QCoreApplication::sendEvent(label, &leave);
  QCOMPARE(label->CurrentColour(), CLinkLabel::VisitedColour());
  // Underlined throughout: the box sets the links always underlined.
  QVERIFY(label->font().underline());
}

void AboutDlgTest::buttons_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("subject");  // of a mail; empty for a web page
  QTest::addColumn<QString>("page");
  QTest::newRow("check for updates")
      << 1062 << QString() << QString(kWebSiteAddress) + "checkforupdates/?ver=" TARNWICK_VERSION;
  QTest::newRow("tell a friend") << 1061 << "Tarnwick - very COOL application!!!" << QString();
}

void AboutDlgTest::buttons() {
  QFETCH(int, id);
  QFETCH(QString, subject);
  QFETCH(QString, page);
  RecordingOpener opener;
  CAboutDlg about;
  about.show();
  QTest::mouseClick(about.Button(id), Qt::LeftButton);
  QCOMPARE(opener.m_urls.size(), size_t(1));
  if (!page.isEmpty()) {
    QCOMPARE(opener.m_urls[0], QUrl(page));
  } else {
    QCOMPARE(opener.m_urls[0].scheme(), QStringLiteral("mailto"));
    QCOMPARE(QUrlQuery(opener.m_urls[0]).queryItemValue("subject", QUrl::FullyDecoded), subject);
  }
  QVERIFY(about.isVisible());
  QTest::mouseClick(about.Button(1), Qt::LeftButton);
  QVERIFY(!about.isVisible());
  QCOMPARE(about.result(), int(QDialog::Accepted));
}

QTEST_MAIN(AboutDlgTest)
#include "about_dlg_test.moc"
