// The "Edit ID3 tag" dialog: a tag in, the user's steps, the tag out; the
// refusals of reading the controls; the typing limits; the genre list.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>

#include "app/dialog_test_util.h"
#include "app/id3_tag_dlg.h"
#include "app/step_spin_ctrl.h"
#include "options/conv_options.h"
#include "tags/genres.h"
#include "engine/tag_rules.h"

using namespace tarnwick;
using namespace tarnwick::app;
using namespace tarnwick::test;

// Drives the ID3 tag dialog from a tag, through a scripted list of user steps, back to a tag. The
// metatype declared here lets the data tables carry whole TagFields values as columns. An Editor
// loads the tag and shows the dialog without a modal loop, Act plays the steps, and
// StoreEditorIntoTag reads the controls back once OK has been accepted. Refused input must leave
// the dialog open with one message and the focus on the control at fault. Controls are looked up
// by their numbers, which serve as object names.
Q_DECLARE_METATYPE(tarnwick::TagFields)

namespace {

// The array's size is deduced from the field, so one helper serves fields of different lengths.
template <std::size_t N>
void Put(char (&area)[N], const char* utf8) {
  // Clearing the whole area leaves no stray bytes behind a short text that could upset a
  // comparison of two tags.
  std::memset(area, 0, N);
  // Copies at most N - 1 bytes so that the last stays zero. The cut counts bytes, not characters,
  // so test texts have to fit their field in UTF-8.
  std::memcpy(area, utf8, std::min(std::strlen(utf8), N - 1));
}

// A tag from its fields; texts are UTF-8.
TagFields Tag(const char* title, const char* artist = "", const char* album = "",
              const char* year = "", const char* comment = "", int genre = 255, int hasTrack = 0,
              int track = 0, int nameAsFileName = 0) {
  // hasTrack and track are set independently, so a test can build pairs that disagree, such as
  // hasTrack 0 with track 7.
  TagFields t;
  t.nameAsFileName = nameAsFileName;
  Put(t.title, title);
  Put(t.artist, artist);
  Put(t.album, album);
  Put(t.year, year);
  Put(t.comment, comment);
  t.genre = genre;
  t.hasTrack = hasTrack;
  t.track = track;
  return t;
}

// The editor filled from a tag and shown without a modal loop.
struct Editor {
  explicit Editor(const TagFields& tag) {
    // The tag is loaded before the window shows, then the window is made active because later
    // checks ask which control has the focus.
    LoadTagIntoEditor(tag, dlg);
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
  }
  template <typename T = QWidget>
  T* W(const QString& id) {
    T* w = dlg.findChild<T*>(id);
    // qFatal ends the program, so callers can use the returned pointer without a null check.
    if (!w) qFatal("no control %s", qPrintable(id));
    return w;
  }
  // "text:ID:S" sets a text, "type:ID:S" types it, "click:ID", "genre:N"
  // chooses genre N, "up:N" / "down:N" click the track arrows N times, "ok".
  void Act(const QString& steps) {
    // Empty parts are skipped, so a test with no steps can pass just ";ok". A semicolon cannot
    // appear inside a text, since it separates the steps.
    for (const QString& step : steps.split(';', Qt::SkipEmptyParts)) {
      // The argument is everything after the second colon, so a text may contain colons.
      // "text:1021:" gives an empty text. For genre, up and down the number stands in the place of
      // the id.
      const QString verb = step.section(':', 0, 0), id = step.section(':', 1, 1), arg = step.section(':', 2);
      // setText puts the text in at once, which lets a test bring in values such as 256 that OK
      // must then refuse. "type" goes key by key through the typing limits instead.
      if (verb == "text") W<QLineEdit>(id)->setText(arg);
      else if (verb == "type") TypeText(W(id), arg);
      else if (verb == "click") W<QAbstractButton>(id)->click();
      else if (verb == "genre") QVERIFY(Choose(W<QComboBox>("1032"), id.toInt()));
      else if (verb == "up" || verb == "down") {
        for (int i = 0; i < id.toInt(); ++i) {
          verb == "up" ? W<CStepSpinCtrl>("1030")->ClickUp() : W<CStepSpinCtrl>("1030")->ClickDown();
        }
      } else if (verb == "ok") dlg.OnOK();
      else QFAIL(qPrintable("unknown step " + step));
    }
  }
  CId3TagDlg dlg;
};

}  // namespace

class Id3TagDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void roundTrip_data();
  void roundTrip();
  void refusals_data();
  void refusals();
  void typingLimits_data();
  void typingLimits();
  void trackTakesDigitsOnly();
  void wholeTextsReachTheTargets();
  void latin1TextReachesTheMp3Record();
  void genreList();
  void nameAsFileNameDisablesTitle();
  void cancelLeavesTagAlone();
  void fontsAndTextsFit();
  void screenshots();
};

// Each row gives the tag loaded, the steps played before OK, and the tag expected afterwards.
void Id3TagDlgTest::roundTrip_data() {
  QTest::addColumn<TagFields>("in");
  QTest::addColumn<QString>("steps");
  QTest::addColumn<TagFields>("out");

  QTest::newRow("default tag unchanged") << TagFields::Default() << "" << TagFields::Default();
  QTest::newRow("genre 255 kept without a choice") << Tag("A", "", "", "", "", 255) << ""
                                                   << Tag("A", "", "", "", "", 255);
  // The list ends at genre 147, so 200 has no entry to select, and storing without a selection
  // gives 255.
  QTest::newRow("genre above 147 opens unselected and becomes 255")
      << Tag("A", "", "", "", "", 200) << "" << Tag("A", "", "", "", "", 255);
  // Zero is a real genre and must not be taken for no choice, which is 255.
  QTest::newRow("Blues stores 0") << Tag("A") << "genre:0" << Tag("A", "", "", "", "", 0);
  QTest::newRow("last genre stores 147") << Tag("A") << "genre:147" << Tag("A", "", "", "", "", 147);
  // A track number without its flag is ignored on loading: 7 shows as 0 and is stored as 0.
  QTest::newRow("track without hasTrack opens as 0")
      << Tag("A", "", "", "", "", 255, 0, 7) << "" << Tag("A", "", "", "", "", 255, 0, 0);
  QTest::newRow("track 1 sets hasTrack") << Tag("A") << "text:1021:1" << Tag("A", "", "", "", "", 255, 1, 1);
  QTest::newRow("track 0 clears hasTrack")
      << Tag("A", "", "", "", "", 255, 1, 5) << "text:1021:0" << Tag("A", "", "", "", "", 255, 0, 0);
  // From 254 the first click reaches 255 and the other two change nothing; the value does not wrap
  // round to 0.
  QTest::newRow("arrows stop at 255") << Tag("A", "", "", "", "", 255, 1, 254) << "up:3"
                                      << Tag("A", "", "", "", "", 255, 1, 255);
  // From 2 the arrows stop at 0 after two clicks, and a track of 0 also clears hasTrack.
  QTest::newRow("arrows stop at 0") << Tag("A", "", "", "", "", 255, 1, 2) << "down:5"
                                    << Tag("A", "", "", "", "", 255, 0, 0);
  QTest::newRow("year 0 stored as text") << Tag("A") << "text:1027:0" << Tag("A", "", "", "0");
  QTest::newRow("accented Latin-1 texts")
      << Tag("") << "type:1015:Café Müller;type:1019:Ørsted & Sønner;type:1023:Ça ira;"
                    "type:1028:Größe ½ über ©"
      << Tag("Café Müller", "Ørsted & Sønner", "Ça ira", "", "Größe ½ über ©");
  QTest::newRow("30 plain characters fit")
      << Tag("") << "type:1015:" + QString(30, 'x') << Tag("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
  // These 20 letters take 40 bytes in UTF-8, so a limit of 30 counted in bytes would cut them.
  QTest::newRow("20 accented characters are kept whole")
      << Tag("") << "type:1019:" + QString(20, QChar(0xE9))
      << Tag("", "éééééééééééééééééééé");
  QTest::newRow("30 Japanese characters are kept whole")
      << Tag("") << "type:1015:" + QString::fromUtf8("日本語の歌詞").repeated(5)
      << Tag("日本語の歌詞日本語の歌詞日本語の歌詞日本語の歌詞日本語の歌詞");
  // Each of these characters takes two UTF-16 units in a QString and four bytes in UTF-8. The 30
  // are 60 units long and must still count as 30.
  QTest::newRow("30 characters beyond the basic plane")
      << Tag("") << "text:1028:" + QString::fromUtf8("🎵").repeated(30)
      << Tag("", "", "", "", "🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵");
  QTest::newRow("name as file name ticked keeps the title")
      << Tag("Kept") << "click:1034" << Tag("Kept", "", "", "", "", 255, 0, 0, 1);
  // The first step unticks 1034, which the default tag has ticked, so that the title can be
  // edited. The expected tag therefore ends with 0 for it.
  QTest::newRow("every field")
      << TagFields::Default()
      << "click:1034;text:1015:T;text:1019:Ar;text:1023:Al;text:1027:1999;text:1028:C;genre:17;"
         "text:1021:12"
      << Tag("T", "Ar", "Al", "1999", "C", 17, 1, 12, 0);
}

void Id3TagDlgTest::roundTrip() {
  QFETCH(TagFields, in);
  QFETCH(QString, steps);
  QFETCH(TagFields, out);
  MessageRecorder messages;
  Editor e(in);
  e.Act(steps + ";ok");
  QCOMPARE(messages.texts, QStringList());
  QCOMPARE(e.dlg.result(), int(QDialog::Accepted));
  // Starts from the input, so a field the dialog failed to write would keep its old value and show
  // up in the comparison.
  TagFields result = in;
  StoreEditorIntoTag(e.dlg, result);
  // The single fields are compared first because they print readable differences. The comparison
  // of the whole tag at the end covers the fields not named here.
  QCOMPARE(QString::fromUtf8(result.title), QString::fromUtf8(out.title));
  QCOMPARE(QString::fromUtf8(result.artist), QString::fromUtf8(out.artist));
  QCOMPARE(result.genre, out.genre);
  QCOMPARE(result.track, out.track);
  QCOMPARE(result.hasTrack, out.hasTrack);
  QVERIFY(result == out);
}

void Id3TagDlgTest::refusals_data() {
  QTest::addColumn<TagFields>("in");
  QTest::addColumn<QString>("steps");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("focus");

  QTest::newRow("track 256") << Tag("A") << "text:1021:256" << "Please enter an integer between 0 and 255."
                             << "1021";
  QTest::newRow("track empty") << Tag("A") << "text:1021:" << "Please enter an integer." << "1021";
  // Loading does not shorten a stored text, so 31 characters reach the control although typing
  // would stop at 30. OK is what refuses them.
  QTest::newRow("stored 31-character title")
      << Tag("1234567890123456789012345678901") << "" << "Please enter no more than 30 characters."
      << "1015";
  QTest::newRow("stored 31-character comment")
      << Tag("", "", "", "", "abcdefghijklmnopqrstuvwxyzABCDE") << ""
      << "Please enter no more than 30 characters." << "1028";
  // Title, year and track are all invalid here. One message appears, for the year, which fixes the
  // order in which the controls are checked.
  QTest::newRow("year first of several refusals")
      << Tag("1234567890123456789012345678901", "", "", "12345") << "text:1021:999"
      << "Please enter no more than 4 characters." << "1027";
}

void Id3TagDlgTest::refusals() {
  QFETCH(TagFields, in);
  QFETCH(QString, steps);
  QFETCH(QString, message);
  QFETCH(QString, focus);
  MessageRecorder messages;
  Editor e(in);
  e.Act(steps + ";ok");
  QCOMPARE(messages.texts, QStringList{message});
  QCOMPARE(messages.icons, QList<QMessageBox::Icon>{QMessageBox::Warning});
  // A refusal must leave the dialog open and not accepted, so the user can correct the value.
  QVERIFY(e.dlg.isVisible());
  QVERIFY(e.dlg.result() != QDialog::Accepted);
  QVERIFY(QApplication::focusWidget());
  QCOMPARE(QApplication::focusWidget()->objectName(), focus);
}

// The last column counts refused characters, one beep each: 35 typed into a field of 30 gives 5.
void Id3TagDlgTest::typingLimits_data() {
  QTest::addColumn<QString>("id");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<int>("beeps");

  QTest::newRow("title stops at 30 characters")
      << "1015" << QString(35, 'a') << QString(30, 'a') << 5;
  QTest::newRow("accented artist takes 30 characters")
      << "1019" << QString(33, QChar(0xFC)) << QString(30, QChar(0xFC)) << 3;
  QTest::newRow("Japanese album takes 30 characters")
      << "1023" << QString::fromUtf8("あいうえお").repeated(7)
      << QString::fromUtf8("あいうえお").repeated(6) << 5;
  // Typed are 1 + 20 + 11 = 32 characters. The first 30 stay, which is 68 bytes in UTF-8, and the
  // last two are refused.
  QTest::newRow("mixed comment counts characters, not bytes")
      << "1028" << "a" + QString(20, QChar(0xE4)) + QString::fromUtf8("日本語日本語日本語日本")
      << "a" + QString(20, QChar(0xE4)) + QString::fromUtf8("日本語日本語日本語") << 2;
  // The letter is refused first, then 3 and 4 fill the field and the 5 is refused, which makes two
  // beeps.
  QTest::newRow("year takes four digits") << "1027" << "12a345" << "1234" << 2;
  QTest::newRow("nothing refused, no beep") << "1015" << "Song" << "Song" << 0;
}

void Id3TagDlgTest::typingLimits() {
  QFETCH(QString, id);
  QFETCH(QString, typed);
  QFETCH(QString, shown);
  QFETCH(int, beeps);
  int beeped = 0;
  SetBeepHook([&] { ++beeped; });
  Editor e(Tag(""));
  auto* edit = e.W<QLineEdit>(id);
  edit->setFocus();
  // Puts the cursor at the end with nothing selected, so typing appends and does not replace.
  edit->end(false);
  TypeText(edit, typed);
  // The hook refers to a local variable. It is removed before the checks because a failing one
  // returns from the test at once.
  SetBeepHook({});
  QCOMPARE(edit->text(), shown);
  QCOMPARE(beeped, beeps);
}

void Id3TagDlgTest::trackTakesDigitsOnly() {
  Editor e(Tag(""));
  auto* edit = e.W<QLineEdit>("1021");
  edit->setFocus();
  edit->end(false);
  TypeText(edit, "4x2");
  // The field opens with 0 and the cursor behind it, so the accepted digits 4 and 2 give 042.
  QCOMPARE(edit->text(), QString("042"));
}

// Each target gets the whole text where it can hold it: ID3v2 and Vorbis
// comments all 30 characters, the ID3v1 record what ISO-8859-1 holds.
void Id3TagDlgTest::wholeTextsReachTheTargets() {
  MessageRecorder messages;
  Editor e(TagFields::Default());
  const QString title = QString::fromUtf8("Café 日本語の歌 — première partie 2");  // 30 characters
  QCOMPARE(title.size(), 30);
  e.Act("click:1034;type:1015:" + title + ";ok");
  QCOMPARE(e.dlg.result(), int(QDialog::Accepted));
  ConvOptions options;
  options.ID3TagOpt = TAG_ADD;
  StoreEditorIntoTag(e.dlg, options.ID3Tag);
  QCOMPARE(QString::fromStdString(TagTextsFromFields(options.ID3Tag, "/m/x.ogg").title), title);
  const std::optional<Id3v1Record> record = Mp3TargetTag(options, "/m/x.ogg", TagTexts());
  QVERIFY(record);
  // The five Japanese characters and the long dash have no place in ISO-8859-1 and become one
  // question mark each. The accented letters become single bytes, so 30 characters fill exactly 30
  // bytes.
  QCOMPARE(QByteArray(reinterpret_cast<const char*>(&record->bytes[Id3v1Record::kTitle]), 30),
           QByteArray("Caf\xE9 ????? ? premi\xE8re partie 2"));
}

void Id3TagDlgTest::latin1TextReachesTheMp3Record() {
  MessageRecorder messages;
  Editor e(TagFields::Default());
  e.Act("click:1034;type:1015:Déjà vu;type:1019:Þór;text:1021:3;ok");
  ConvOptions options;
  options.ID3TagOpt = TAG_ADD;
  StoreEditorIntoTag(e.dlg, options.ID3Tag);
  const std::optional<Id3v1Record> record = Mp3TargetTag(options, "/m/x.ogg", TagTexts());
  QVERIFY(record);
  // The length is given because a QByteArray made from a literal alone would stop at the zero
  // byte. The eighth byte shows that the record is zero after the seven letters.
  QCOMPARE(QByteArray(reinterpret_cast<const char*>(&record->bytes[Id3v1Record::kTitle]), 8),
           QByteArray("D\xE9j\xE0 vu\0", 8));
  QCOMPARE(QByteArray(reinterpret_cast<const char*>(&record->bytes[Id3v1Record::kArtist]), 4),
           QByteArray("\xDE\xF3r\0", 4));
  QCOMPARE(int(record->bytes[Id3v1Record::kTrack]), 3);
}

void Id3TagDlgTest::genreList() {
  Editor e(Tag("", "", "", "", "", 80));
  auto* list = e.W<QComboBox>("1032");
  QCOMPARE(list->count(), kGenreCount);
  QSet<int> seen;
  for (int row = 0; row < list->count(); ++row) {
    const int genre = list->itemData(row).toInt();
    // The rows are sorted by name, so each row carries its genre number as item data. Text and
    // number must belong together.
    QCOMPARE(list->itemText(row), QString::fromLatin1(kGenreNames[genre]));
    seen.insert(genre);
    if (row > 0) {
      QVERIFY2(QString::compare(list->itemText(row - 1), list->itemText(row), Qt::CaseInsensitive) <= 0,
               qPrintable(list->itemText(row)));
    }
  }
  // As many different numbers as rows means that no genre appears twice and none is left out.
  QCOMPARE(seen.size(), kGenreCount);
  QCOMPARE(list->currentData().toInt(), 80);
  QCOMPARE(list->itemText(0), QStringLiteral("A Cappella"));
  // The first row is not genre 0, which shows that a row index must not be used as a genre number.
  QVERIFY(list->itemData(0).toInt() != 0);
}

void Id3TagDlgTest::nameAsFileNameDisablesTitle() {
  Editor e(Tag("Old title", "", "", "", "", 255, 0, 0, 1));
  auto* title = e.W<QLineEdit>("1015");
  QVERIFY(!title->isEnabled());
  e.Act("click:1034");
  QVERIFY(title->isEnabled());
  // Disabling the title does not clear it, so unticking the box brings the old text back.
  QCOMPARE(title->text(), QStringLiteral("Old title"));
  e.Act("click:1034");
  QVERIFY(!title->isEnabled());
}

void Id3TagDlgTest::cancelLeavesTagAlone() {
  TagFields tag = Tag("Title", "Artist", "", "2001", "", 3, 1, 9);
  const TagFields before = tag;
  // The action is set up beforehand because RunTagEditor does not return until the dialog is
  // closed.
  WhenModal([](QWidget* dlg) {
    Control<QLineEdit>(dlg, "1015")->setText("Changed");
    Control<QLineEdit>(dlg, "1021")->setText("200");
    QTest::keyClick(dlg, Qt::Key_Escape);
  });
  QVERIFY(!RunTagEditor(nullptr, tag));
  QVERIFY(tag == before);
  WhenModal([](QWidget* dlg) {
    Control<QLineEdit>(dlg, "1015")->setText("Changed");
    Control<QAbstractButton>(dlg, "1")->click();
  });
  QVERIFY(RunTagEditor(nullptr, tag));
  QCOMPARE(QString::fromUtf8(tag.title), QStringLiteral("Changed"));
  // Still 9 after the second run, so the 200 entered in the cancelled dialog did not carry over.
  QCOMPARE(tag.track, 9);
}

void Id3TagDlgTest::fontsAndTextsFit() {
  Editor e(TagFields::Default());
  QCOMPARE(e.dlg.windowTitle(), QStringLiteral("Edit ID3 tag"));
  // Looks at direct children only, leaving out the inner parts of compound controls such as the
  // combo box.
  for (QWidget* w : e.dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    QCOMPARE(w->font().pixelSize(), 11);
    QCOMPARE(w->font().family(), SansFont(11).family());
  }
  const QStringList faults = LayoutFaults(&e.dlg);
  QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
}

void Id3TagDlgTest::screenshots() {
  const QByteArray folder = qgetenv("TARNWICK_SCREENSHOT_DIR");
  // Pictures are written on request only; in a normal run this test is skipped and not failed.
  if (folder.isEmpty()) QSKIP("set TARNWICK_SCREENSHOT_DIR to write the picture");
  Editor e(Tag("", "Ørsted & Sønner", "Ça ira", "1999", "Live", 17, 1, 4, 1));
  QVERIFY(e.dlg.grab().save(QString::fromLocal8Bit(folder) + "/tag-editor.png"));
}

QTEST_MAIN(Id3TagDlgTest)
#include "id3_tag_dlg_test.moc"
