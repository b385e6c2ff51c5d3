// The About box: its texts and layout, its three links and two buttons, and
// what they hand to the desktop.
#include <algorithm>

#include <QEnterEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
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

// Checks CAboutDlg from outside: each test builds its own box and reaches buttons 1, 1061 and 1062
// and links 1059, 1067 and 1074 by their ids. A slot ending in _data fills the table whose rows
// QTest feeds to the slot of the same name. Where something is opened, a RecordingOpener collects
// the addresses in m_urls, and its m_succeed chooses between success and failure. It is declared
// before the box, so it outlives it. The message box and beep hooks let the tests count warnings
// and beeps.
class AboutDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void textsAndButtons();
  void namesEveryLibraryWithItsLicence();
  void everyTextFitsItsControl();
  void links_data();
  void links();
  void clickingALink_data();
  void clickingALink();
  void linksTakeTheFocusFromTheKeyboardAndOpenOnSpaceOrEnter();
  void linkColourFollowsHoverAndVisit();
  void programIconShowsAtItsPlace();
  void buttons_data();
  void buttons();
  void buttonsWithoutAHandlerSayWhatFailed();
};

void AboutDlgTest::textsAndButtons() {
  CAboutDlg about;
  QCOMPARE(about.windowTitle(), QStringLiteral("About Tarnwick"));
  // The size is given in dialog units and converted to pixels by DluX and DluY.
  QCOMPARE(about.size(), QSize(DluX(290), DluY(141)));
  QStringList labels;
  for (QLabel* label : about.findChildren<QLabel*>()) {
    // Links have their own test, and the icon is a QLabel without text, so both are passed over.
    if (!qobject_cast<CLinkLabel*>(label) && !label->text().isEmpty()) labels.append(label->text());
  }
  // Comparing the whole list also fails on a label too many or in another order.
  QCOMPARE(labels, (QStringList{"Tarnwick v" TARNWICK_VERSION, kMakerNoticeLine1, kMakerNoticeLine2}));
  QCOMPARE(about.Button(1)->text(), QStringLiteral("OK"));
  QVERIFY(about.Button(1)->isDefault());
  QCOMPARE(about.Button(1062)->text(), QStringLiteral("&Check for Updates"));
  QCOMPARE(about.Button(1061)->text(), QStringLiteral("Tell a Friend"));
  QCOMPARE(about.Button(1061)->geometry(), DluRect(208, 43, 75, 14));
}

// Every library the program uses is named with its licence, and the folder
// of the licence texts ends the list once it is installed.
void AboutDlgTest::namesEveryLibraryWithItsLicence() {
  CAboutDlg about;
  QPlainTextEdit* list = about.Libraries();
  QVERIFY(list);
  QVERIFY(list->isReadOnly());
  const QStringList lines = list->toPlainText().split('\n');
  for (const char* name : {"FFmpeg (libavformat, libavcodec, libavutil)", "libFLAC", "libopus",
                           "libopusenc", "libopusfile", "libvorbis", "libogg", "LAME", "TagLib",
                           "libsoxr", "libgsm", "liblnk", "Qt"}) {
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
      // The space or colon after the name matters: without it "libopus" would be satisfied by the
      // line for "libopusenc" or "libopusfile".
      return l.startsWith(QLatin1String(name) + ' ') || l.startsWith(QLatin1String(name) + ':');
    });
    QVERIFY2(line != lines.end(), name);
    // A line that ends in ": " names a library but gives no licence.
    QVERIFY2(line->contains(QStringLiteral(": ")) && !line->endsWith(QStringLiteral(": ")),
             qPrintable(*line));
  }
  // qVersion() is the version of the Qt library loaded at run time, which can differ from the one
  // compiled against.
  QVERIFY(lines.contains(QStringLiteral("Qt ") + qVersion() + QStringLiteral(": LGPL version 3")));
  // Below the notice and left of the buttons, clear of the links.
  about.show();
  const QRect box = list->geometry();
  QVERIFY(about.rect().contains(box));
  // Only direct children are compared, because geometry() is relative to the parent; the list's
  // own inner widgets use other coordinates. The box has to be shown first, or isVisible() would
  // be false for all of them and nothing would be checked.
  for (QWidget* other : about.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (other != list && !qobject_cast<QPlainTextEdit*>(other) && other->isVisible())
      QVERIFY2(!box.intersects(other->geometry()), qPrintable(other->objectName()));
  }

  // The temporary folder plays the installed licence folder, and "none" inside it is a path that
  // does not exist. The closing line must appear for the first and be absent for the second.
  const QTemporaryDir installed;
  QVERIFY(!CAboutDlg::LibraryLines(installed.path() + "/none").last().startsWith("Licence texts"));
  QCOMPARE(CAboutDlg::LibraryLines(installed.path()).last(),
           QStringLiteral("Licence texts: ") + installed.path());
}

void AboutDlgTest::everyTextFitsItsControl() {
  CAboutDlg about;
  about.show();
  const QRect face = about.rect();
  for (QLabel* label : about.findChildren<QLabel*>()) {
    // Measured with each label's own font, so a label with a font of its own is judged by what it
    // really draws.
    const QFontMetrics metrics(label->font());
    QVERIFY2(face.contains(label->geometry()), qPrintable(label->text()));
    // A label without text must still lie inside the box; only the text measurements are skipped.
    if (label->text().isEmpty()) continue;
    QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(), qPrintable(label->text()));
    QVERIFY2(metrics.height() <= label->height(), qPrintable(label->text()));
  }
  for (QPushButton* button : about.findChildren<QPushButton*>()) {
    const QFontMetrics metrics(button->font());
    // The '&' marks the shortcut letter and is not drawn, so counting it would overstate the
    // width.
    const QString text = QString(button->text()).remove('&');
    QVERIFY2(face.contains(button->geometry()), qPrintable(text));
    // The text must leave at least 8 pixels of width and 4 of height: a text 60 pixels wide needs
    // a button of 68 or more.
    QVERIFY2(metrics.horizontalAdvance(text) + 8 <= button->width(), qPrintable(text));
    QVERIFY2(metrics.height() + 4 <= button->height(), qPrintable(text));
  }
}

void AboutDlgTest::links_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("link");
  QTest::addColumn<QPoint>("topLeft");
  // Only the corner is compared, so the rectangles have no width or height; links() works out the
  // expected width from the text.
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
  // Two pixels more than the text: a text of 100 pixels needs a label of exactly 102.
  QCOMPARE(label->width(), QFontMetrics(label->font()).horizontalAdvance(text) + 2);
}

void AboutDlgTest::clickingALink_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("link");
  QTest::addColumn<bool>("opens");
  QTest::addColumn<QString>("warning");
  // Rows that open leave the warning empty, since the test then expects no warning at all.
  QTest::newRow("homepage") << 1067 << QString(kWebSiteAddress) << true << QString();
  QTest::newRow("support") << 1059 << QString("mailto:") + kSupportAddress << true << QString();
  QTest::newRow("LAME") << 1074 << QString(kLameAddress) << true << QString();
  // The same ids and addresses as above, now refused by the opener, so that the web and the mail
  // wording of the warning are both covered.
  QTest::newRow("no web browser")
      << 1067 << QString(kWebSiteAddress) << false
      << QString("Unable to open hyperlink:\n\n") + kWebSiteAddress +
             "\n\nThe desktop has no web browser set up to open web addresses.";
  QTest::newRow("no mail program")
      << 1059 << QString("mailto:") + kSupportAddress << false
      << QString("Unable to open hyperlink:\n\nmailto:") + kSupportAddress +
             "\n\nThe desktop has no e-mail program set up for \"mailto:\" links.";
}

void AboutDlgTest::clickingALink() {
  QFETCH(int, id);
  QFETCH(QString, link);
  QFETCH(bool, opens);
  QFETCH(QString, warning);
  RecordingOpener opener;
  // Set before the click, as the opener's answer decides which way the link goes.
  opener.m_succeed = opens;
  QStringList warnings;
  int beeps = 0;
  SetMessageBoxHook([&](QMessageBox::Icon icon, const QString& text) {
    if (icon == QMessageBox::Warning) warnings.append(text);
  });
  SetBeepHook([&] { ++beeps; });
  CAboutDlg about;
  about.show();
  CLinkLabel* label = about.Link(id);
  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, 3));
  // The hooks refer to local variables, and a failing QCOMPARE returns from the function at once,
  // so they are cleared before the first check.
  SetMessageBoxHook({});
  SetBeepHook({});
  QCOMPARE(opener.m_urls.size(), size_t(1));
  QCOMPARE(opener.m_urls[0], QUrl(link));
  // A link counts as visited only when its address was opened; a refused one keeps the unvisited
  // colour.
  QCOMPARE(label->Visited(), opens);
  QCOMPARE(label->CurrentColour(), opens ? CLinkLabel::VisitedColour() : CLinkLabel::LinkColour());
  // A refusal must give exactly one warning and one beep.
  QCOMPARE(warnings, opens ? QStringList{} : QStringList{warning});
  QCOMPARE(beeps, opens ? 0 : 1);
  // A click does not take the focus, so no focus cue shows.
  QVERIFY(!label->ShowsFocusCue());
}

void AboutDlgTest::linksTakeTheFocusFromTheKeyboardAndOpenOnSpaceOrEnter() {
  RecordingOpener opener;
  CAboutDlg about;
  about.show();
  about.activateWindow();
  // Activation is asynchronous, and focusWidget() is of use only once the window is active.
  QVERIFY(QTest::qWaitForWindowActive(&about));
  CLinkLabel* home = about.Link(1067);
  // Taken while OK has the focus, to compare with the same link once it is focused.
  const QImage unfocused = home->grab().toImage();
  // OK, Check for Updates, Tell a Friend, then the links in their order.
  QStringList order;
  // Each name is noted before Tab is pressed, so the sixth Tab leaves the last link and must wrap
  // round to OK.
  for (int i = 0; i < 6; ++i) {
    order << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  QCOMPARE(order, (QStringList{"1", "1062", "1061", "1067", "1059", "1074"}));
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(about.Button(1)));

  // Three steps back from OK pass 1074 and 1059 and end on 1067, the homepage link.
  QTest::keyClick(&about, Qt::Key_Tab, Qt::ShiftModifier);
  QTest::keyClick(&about, Qt::Key_Tab, Qt::ShiftModifier);
  QTest::keyClick(&about, Qt::Key_Tab, Qt::ShiftModifier);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(home));
  QVERIFY(home->ShowsFocusCue());
  // The dotted rectangle in the link's colour along the label's edge.
  const QImage focused = home->grab().toImage();
  QVERIFY(focused != unfocused);
  // The dots alternate with gaps, so one of two neighbouring pixels must have the colour wherever
  // the pattern starts.
  const int x = focused.width() / 2;
  const bool dotted = focused.pixelColor(x, 0) == CLinkLabel::LinkColour() ||
                      focused.pixelColor(x + 1, 0) == CLinkLabel::LinkColour();
  QVERIFY(dotted);

  QTest::keyClick(home, Qt::Key_Return);
  // Sent straight to the second link, without tabbing to it first. Between them the two presses
  // cover both keys.
  QTest::keyClick(about.Link(1059), Qt::Key_Space);
  QCOMPARE(opener.m_urls.size(), size_t(2));
  QCOMPARE(opener.m_urls[0], QUrl(kWebSiteAddress));
  QCOMPARE(opener.m_urls[1], QUrl(QString("mailto:") + kSupportAddress));
  // Enter on a link opens the link, not the box's default button.
  QVERIFY(about.isVisible());
}

void AboutDlgTest::linkColourFollowsHoverAndVisit() {
  RecordingOpener opener;
  CAboutDlg about;
  about.show();
  CLinkLabel* label = about.Link(1067);
  const QPointF inside(3, 3);
  // The event wants the same point in label, window and screen coordinates. Sending it directly
  // makes the test independent of where the real pointer is.
  QEnterEvent enter(inside, label->mapTo(&about, inside), label->mapToGlobal(inside));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(label, &enter);
  QCOMPARE(label->CurrentColour(), CLinkLabel::HoverColour());
  QCoreApplication::sendEvent(label, &leave);
  QCOMPARE(label->CurrentColour(), CLinkLabel::LinkColour());
  label->Activate();
  // Hovering wins over the visited colour too; on leaving, the label must now return to the
  // visited colour, not the plain one.
  QCoreApplication::sendEvent(label, &enter);
  QCOMPARE(label->CurrentColour(), CLinkLabel::HoverColour());
  QCoreApplication::sendEvent(label, &leave);
  QCOMPARE(label->CurrentColour(), CLinkLabel::VisitedColour());
  // Underlined throughout: the box sets the links always underlined.
  QVERIFY(label->font().underline());
}

void AboutDlgTest::programIconShowsAtItsPlace() {
  CAboutDlg about;
  about.show();
  auto* icon = about.findChild<QLabel*>("icon");
  QVERIFY(icon);
  QCOMPARE(icon->geometry().topLeft(), DluRect(7, 7, 0, 0).topLeft());
  const QImage face = icon->grab().toImage();
  // Drawn, not an empty box: the icon's pixels differ from the dialog's ground.
  const QColor ground = about.palette().color(QPalette::Window);
  int drawn = 0;
  for (int y = 0; y < 32; ++y) {
    // Each comparison adds 1 for a pixel that differs from the background.
    for (int x = 0; x < 32; ++x) drawn += face.pixelColor(x, y) != ground;
  }
  // More than half of the 32 by 32 pixels must differ, that is at least 513 of 1024, so a few
  // stray pixels do not pass for an icon.
  QVERIFY2(drawn > 32 * 32 / 2, qPrintable(QString::number(drawn)));
  QVERIFY(!about.geometry().isEmpty() && about.rect().contains(icon->geometry()));
}

void AboutDlgTest::buttons_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("subject");  // of a mail; empty for a web page
  QTest::addColumn<QString>("page");
  // The version literal is joined to the text before it at compile time, and the whole address
  // with its query is compared.
  QTest::newRow("check for updates")
      << 1062 << QString() << QString(kWebSiteAddress) + "checkforupdates/?ver=" TARNWICK_VERSION;
  // An empty page sends buttons() down its mail branch, where the scheme and the subject are
  // checked.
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
    // Fully decoded, so that percent-encoded spaces in the address compare equal to the plain
    // subject.
    QCOMPARE(QUrlQuery(opener.m_urls[0]).queryItemValue("subject", QUrl::FullyDecoded), subject);
  }
  // Opening an address must leave the box up; pressing OK is what closes it, with the Accepted
  // result.
  QVERIFY(about.isVisible());
  QTest::mouseClick(about.Button(1), Qt::LeftButton);
  QVERIFY(!about.isVisible());
  QCOMPARE(about.result(), int(QDialog::Accepted));
}

void AboutDlgTest::buttonsWithoutAHandlerSayWhatFailed() {
  RecordingOpener opener;
  opener.m_succeed = false;
  QStringList warnings;
  bool waitCursorOverBox = false;
  SetMessageBoxHook([&](QMessageBox::Icon, const QString& text) {
    warnings.append(text);
    // Once true it stays true, so a wait cursor over either of the two boxes is caught at the end.
    waitCursorOverBox = waitCursorOverBox || QApplication::overrideCursor() != nullptr;
  });
  CAboutDlg about;
  about.show();
  QTest::mouseClick(about.Button(1062), Qt::LeftButton);
  QTest::mouseClick(about.Button(1061), Qt::LeftButton);
  SetMessageBoxHook({});
  // Has to come before the texts are indexed: a failure here returns, so warnings[0] and
  // warnings[1] are read only when both exist.
  QCOMPARE(warnings.size(), 2);
  // Only the start and the end are compared, which leaves the version in the address and the text
  // between them open.
  QVERIFY2(warnings[0].startsWith(QString("Cannot open ") + kWebSiteAddress + "checkforupdates/"),
           qPrintable(warnings[0]));
  QVERIFY(warnings[0].endsWith("The desktop has no web browser set up to open web addresses."));
  // The '?' follows "mailto:" directly: the mail has a subject but no recipient, which is left to
  // the user.
  QVERIFY2(warnings[1].startsWith("Cannot open mailto:?subject=Tarnwick"), qPrintable(warnings[1]));
  QVERIFY(warnings[1].endsWith("The desktop has no e-mail program set up for \"mailto:\" links."));
  // The wait cursor is gone before a warning shows.
  QVERIFY(!waitCursorOverBox);
  // No override cursor may remain afterwards, or the whole application would go on showing it.
  QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// Supplies main() with an application object and runs the slots. The .moc file is included below
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(AboutDlgTest)
#include "about_dlg_test.moc"
