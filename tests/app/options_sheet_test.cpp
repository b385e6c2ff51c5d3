// The options sheet and its four pages, driven as the user drives them:
// controls are named by their resource numbers, a case is a line of actions
// ("choose:1050:44100;click:1054") and a line of expectations
// ("1049:value=32;1057:text=Custom").

#include <QButtonGroup>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <cstring>
#include <fstream>

#include "app/desktop_opener.h"
#include "app/dialog_template.h"
#include "app/link_label.h"
#include "app/opt_mp3_page.h"
#include "app/opt_ogg_page.h"
#include "app/opt_output_page.h"
#include "app/opt_sheet.h"
#include "app/opt_wav_page.h"
#include "app/step_spin_ctrl.h"
#include "app/dialog_test_util.h"
#include "options/options_store.h"
#include "support/audio_maker.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace tarnwick;
using namespace tarnwick::app;
using namespace tarnwick::test;

namespace {

// Options from "Name=Value,Name=Value" with the store's names; the two tag
// records and LastOptionsPage are not set this way. A number outside its
// option's list goes straight into the field, as the pages must cope with it.
ConvOptions Options(const QString& settings) {
  // Starts from the defaults, so a row names just the settings that matter to it, and an empty
  // string gives plain defaults.
  ConvOptions o;
  // Empty parts are skipped, which lets a prefix ending in a comma stand alone. A value cannot
  // itself contain a comma, as the string is cut there first.
  for (const QString& pair : settings.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const std::string name = pair.section('=', 0, 0).toStdString();
    std::string error;
    // The store's own setter comes first and takes names and values it accepts. What it refuses
    // falls through to the direct write below.
    if (SetOptionByName(o, name, pair.section('=', 1).toStdString(), &error)) continue;
    bool isNumber = false;
    const int number = pair.section('=', 1).toInt(&isNumber);
    const auto field = StoredNumberField(name);
    // A misspelt name or a value that is no number stops the whole run, so a faulty table row
    // cannot pass as a test of the defaults.
    if (!field || !isNumber) qFatal("bad setting %s: %s", qPrintable(pair), error.c_str());
    // Writes past the setter's check. This is how a row such as MP3BitRate=100 reaches a page
    // whose list has no such entry.
    o.*field = number;
  }
  return o;
}

// A sheet shown without a modal loop, so a test acts on it step by step.
struct Sheet {
  // With `page` left at -1 the sheet opens on the LastOptionsPage already in the options. That
  // field must be set before BuildOptionsSheet runs, which receives the options. Waiting for the
  // window to become active matters to the focus= expectations and to key presses, since an
  // inactive window has no focus widget.
  explicit Sheet(ConvOptions o, int page = -1) : options(std::move(o)) {
    if (page >= 0) options.LastOptionsPage = page;
    pages = BuildOptionsSheet(sheet, options);
    sheet.show();
    sheet.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&sheet));
  }
  // Looks on the page in front first because pages share control numbers: 1003 and 1075 to 1077
  // occur on several, and 1087 is the FLAC preset list but a check box on the output page. The
  // search of the whole sheet is the fallback; null means the number is nowhere.
  QWidget* Find(const QString& id) {
    if (QWidget* w = sheet.GetPage(sheet.GetActiveIndex())->findChild<QWidget*>(id)) return w;
    return sheet.findChild<QWidget*>(id);
  }
  // Declared before the sheet, so it is constructed first and destroyed last. The constructor
  // fills the options before it builds the sheet from them.
  ConvOptions options;
  COptSheet sheet;
  OptionPages pages{};
};

// Finds the tab widget by its object name, which must stay "tabs" for the steps and expectations
// that use it.
QTabWidget* Tabs(COptSheet& sheet) { return sheet.findChild<QTabWidget*>(QStringLiteral("tabs")); }

// Runs "verb:id:argument" steps separated by ';' on the sheet's active page;
// "type" presses keys at the end of a line edit, "text" sets it whole.
void Act(COptSheet& sheet, const std::function<QWidget*(const QString&)>& find, const QString& steps) {
  // A failed check inside this function records the failure and leaves this function alone; the
  // calling test goes on with its next line. Steps are cut at semicolons, so no argument can
  // contain one.
  for (const QString& step : steps.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString verb = step.section(':', 0, 0);
    const QString id = step.section(':', 1, 1);
    // Takes everything after the second colon, so an argument may contain colons itself.
    // "choose:1050:44100" splits into choose, 1050 and 44100.
    const QString arg = step.section(':', 2);
    if (verb == "tab") {
      // For "tab" the second field is the page index, not a control number. The page being left
      // may refuse, in which case the index does not stay.
      Tabs(sheet)->setCurrentIndex(id.toInt());
    } else if (verb == "ok") {
      sheet.OkButton()->click();
    } else if (verb == "cancel") {
      sheet.CancelButton()->click();
    } else {
      // Looked up anew for each step, because a "tab" step may have changed which page a shared
      // number belongs to.
      QWidget* w = find(id);
      QVERIFY2(w, qPrintable(step));
      if (verb == "choose") {
        // The argument is the number a row stands for, not its position in the list: 44100 picks
        // the 44100 Hz row.
        QVERIFY2(Choose(qobject_cast<QComboBox*>(w), arg.toInt()), qPrintable(step));
      } else if (verb == "click") {
        qobject_cast<QAbstractButton*>(w)->click();
      } else if (verb == "type") {
        auto* edit = qobject_cast<QLineEdit*>(w);
        edit->setFocus();
        // Moves the cursor to the end without selecting, so the keys are added to what is there:
        // typing 7 after 96 gives 967.
        edit->end(false);
        QTest::keyClicks(edit, arg);
      } else if (verb == "text") {
        // A spin box is filled by key presses over a full selection, so the old text is replaced
        // while the box still has to interpret the new one. A line edit gets its text in one call,
        // which emits textChanged but not textEdited; use "type" where a page must see the user
        // typing.
        if (auto* box = qobject_cast<QSpinBox*>(w)) {
          box->selectAll();
          QTest::keyClicks(box, arg);  // typed, not yet taken
        } else {
          qobject_cast<QLineEdit*>(w)->setText(arg);
        }
      } else if (verb == "up" || verb == "down") {
        // Without a count toInt() gives 0, which is raised to one click: "up:1010" clicks once,
        // "down:1010:2" twice.
        const int clicks = qMax(1, arg.toInt());
        if (auto* box = qobject_cast<QSpinBox*>(w)) {
          // One call moves by all clicks, and the box holds the result inside its range: 250 and 9
          // clicks up end at 256 where that is the maximum.
          box->stepBy(verb == "up" ? clicks : -clicks);
        } else {
          auto* spin = qobject_cast<CStepSpinCtrl*>(w);
          // Clicked one at a time, so the control applies its own limits after every click, as
          // with a real mouse.
          for (int i = 0; i < clicks; ++i) verb == "up" ? spin->ClickUp() : spin->ClickDown();
        }
      } else {
        // Reached only when the control was found, so a misspelt verb with an unknown number is
        // reported as a missing control instead.
        QFAIL(qPrintable("unknown step " + step));
      }
    }
  }
}

// Checks "id:property" expectations separated by ';': text=, value=, checked,
// unchecked, enabled, disabled; and page=N, focus=ID, open, closed.
void Expect(Sheet& s, const QString& expectations) {
  // As in Act, a failed check ends this function and not the test that called it. Expectations are
  // checked in the order written, and those after the first failure are not looked at.
  for (const QString& e : expectations.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    if (e.startsWith("page=")) {
      // Both the sheet's own index and the tab in front must agree. After a refused switch this
      // shows that the tab bar went back as well.
      QCOMPARE(s.sheet.GetActiveIndex(), e.mid(5).toInt());
      QCOMPARE(Tabs(s.sheet)->currentIndex(), e.mid(5).toInt());
      continue;
    }
    if (e.startsWith("focus=")) {
      QWidget* focus = QApplication::focusWidget();
      QVERIFY2(focus, qPrintable(e));
      // The focus is compared by object name, the control's number as text, and therefore needs an
      // active window.
      QCOMPARE(focus->objectName(), e.mid(6));
      continue;
    }
    if (e == "open" || e == "closed") {
      QCOMPARE(s.sheet.isVisible(), e == "open");
      continue;
    }
    const QString id = e.section(':', 0, 0);
    // Everything after the first colon belongs to the property, so an expected text may contain
    // colons, as in "1084:text=For example: Ada Lark/...".
    const QString prop = e.section(':', 1);
    QWidget* w = s.Find(id);
    QVERIFY2(w, qPrintable(e));
    if (prop.startsWith("text=")) {
      // Compares what the user reads. For a spin box that is text() and not the number, so the
      // wording shown in place of 0, "One per processor core", can be checked too.
      if (auto* list = qobject_cast<QComboBox*>(w)) QCOMPARE(list->currentText(), prop.mid(5));
      else if (auto* box = qobject_cast<QSpinBox*>(w)) QCOMPARE(box->text(), prop.mid(5));
      else if (auto* label = qobject_cast<QLabel*>(w)) QCOMPARE(label->text(), prop.mid(5));
      else QCOMPARE(qobject_cast<QLineEdit*>(w)->text(), prop.mid(5));
    } else if (prop.startsWith("value=")) {
      // Compares the number behind the selected row, which stays the same when the row's wording
      // changes.
      QCOMPARE(qobject_cast<QComboBox*>(w)->currentData().toInt(), prop.mid(6).toInt());
    } else if (prop == "checked" || prop == "unchecked") {
      QVERIFY2(qobject_cast<QAbstractButton*>(w)->isChecked() == (prop == "checked"), qPrintable(e));
    } else if (prop == "enabled" || prop == "disabled") {
      // isEnabled() is also false when a parent is disabled, so this tells whether the user can
      // operate the control, whichever widget was switched off.
      QVERIFY2(w->isEnabled() == (prop == "enabled"), qPrintable(e));
    } else {
      QFAIL(qPrintable("unknown expectation " + e));
    }
  }
}

// Resolves numbers through Sheet::Find at the moment of each step, so after a tab switch a shared
// number means the control on the new page.
void RunCase(Sheet& s, const QString& actions) {
  Act(s.sheet, [&s](const QString& id) { return s.Find(id); }, actions);
}

// The stored value `name` as the options file holds it.
QString StoredValue(const RegistryStore& store, const char* name) {
  // Reads the section afresh from disk. The two texts in angle brackets keep "nothing was saved"
  // apart from "saved without this name" when a comparison fails and prints them.
  std::vector<StoreEntry> entries;
  if (!store.ReadSection(kOptionsSection, entries)) return "<no file>";
  for (const StoreEntry& e : entries) {
    if (e.name == name) return QString::fromStdString(e.value);
  }
  return "<missing>";
}

// Shared by the WAV and FLAC readers, so that the command line tests check both formats alike.
struct WavFacts {
  int channels = 0, rate = 0, bits = 0;
};

// Reads fixed places of the plain 44-byte header, so it holds for files whose format chunk comes
// straight after "WAVE". A shorter file or another start gives false and leaves `f` as it was.
bool ReadWavFacts(const std::string& path, WavFacts& f) {
  const std::string b = ReadFileBytes(path);
  if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0) return false;
  // Low byte first. The casts are needed because char may be signed: 44100 is 0xAC44, and 0xAC
  // taken as a negative number would fill the upper bits with ones.
  auto u16 = [&b](int at) { return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8; };
  f.channels = u16(22);
  // Four bytes as two halves. For 11025 Hz, which is 0x2B11, the lower half holds it all and the
  // upper one is 0.
  f.rate = u16(24) | u16(26) << 16;
  f.bits = u16(34);
  return true;
}

// Rate, channels and sample width from a FLAC file's STREAMINFO block.
bool ReadFlacFacts(const std::string& path, WavFacts& f) {
  // 42 bytes are the marker (4), the block header (4) and the STREAMINFO block (34), so the
  // block's data starts at byte 8.
  const std::string b = ReadFileBytes(path);
  if (b.size() < 42 || b.compare(0, 4, "fLaC") != 0) return false;
  auto u8 = [&b](int at) { return static_cast<unsigned char>(b[at]); };
  // The rate is 20 bits, high bits first, across bytes 18, 19 and the upper half of 20. For 22050
  // (0x05622) these are 0x05, 0x62 and 0x2: 0x5000 | 0x620 | 0x2.
  f.rate = u8(18) << 12 | u8(19) << 4 | u8(20) >> 4;
  // Three bits hold the channel count less one, so mono is stored as 0.
  f.channels = ((u8(20) >> 1) & 7) + 1;
  // Five bits, split over two bytes, hold the width less one. 24 bits are stored as 23, binary
  // 10111: the 1 ends byte 20 and 0111 starts byte 21, giving 16 + 7 + 1.
  f.bits = ((u8(20) & 1) << 4 | u8(21) >> 4) + 1;
  return true;
}

}  // namespace

Q_DECLARE_METATYPE(tarnwick::ConvOptions)

class OptionsSheetTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before every test and every row of its table. It takes away the chooser of
  // browseFolder, whose lambda refers to local variables of a call that has ended.
  void init() { SetFolderChooser({}); }

  // Qt Test pairs a slot with its table by name: the one ending in _data fills the rows, then the
  // other runs once per row. Renaming one means renaming both.
  void pageBehaviour_data();
  void pageBehaviour();
  void refusedValues_data();
  void refusedValues();
  void storedAndShownAgain_data();
  void storedAndShownAgain();
  void okCopiesPagesBack_data();
  void okCopiesPagesBack();
  void cancelDiscardsEverything_data();
  void cancelDiscardsEverything();
  void reopensOnLastPage();
  void coefficientArrows_data();
  void coefficientArrows();
  void stepSpinControl_data();
  void stepSpinControl();
  void browseFolder_data();
  void browseFolder();
  void editTagFromPage_data();
  void editTagFromPage();
  void mp3PageLinks_data();
  void mp3PageLinks();
  void fontsAndTextsFit_data();
  void fontsAndTextsFit();
  void tabGoesThroughThePageBeforeOkAndCancel_data();
  void tabGoesThroughThePageBeforeOkAndCancel();
  void commandLineUsesSavedOptions();
  void commandLineUsesSavedFlacPage();
  void screenshots();
};

// A row opens the page with `setup`, runs `actions` and checks `expect`. The values of a row must
// follow the order of the columns, and the column names are the ones QFETCH asks for.
void OptionsSheetTest::pageBehaviour_data() {
  QTest::addColumn<QString>("setup");
  QTest::addColumn<int>("page");
  QTest::addColumn<QString>("actions");
  QTest::addColumn<QString>("expect");

  // The pages open on Auto by default, with the manual controls off. These prefixes switch that
  // off; the trailing comma lets a row append more settings or use the prefix alone.
  const QString mp3Manual = "AutoDestMP3EncodingParam=0,";
  const QString oggManual = "AutoDestOGGEncodingParam=0,";
  const QString wavManual = "AutoDestWAVEncodingParam=0,";
  // Opening states.
  QTest::newRow("mp3 defaults open on Auto, manual controls off")
      << "" << 0 << ""
      << "1057:text=Auto;1049:value=128;1050:value=44100;1049:disabled;1050:disabled;"
         "1053:disabled;1054:disabled;1055:disabled;1053:checked;1076:checked;1003:disabled;"
         "1006:disabled;1010:disabled;1035:unchecked;1006:text=100";
  // The preset is not stored as such. It is recognised from channel mode, rate and bit rate
  // together, and all three match here.
  QTest::newRow("mp3 preset values open on the preset")
      << mp3Manual + "MP3ChannelMode=1,MP3SampleRate=22050,MP3BitRate=32" << 0 << ""
      << "1057:text=22050 Hz, 32 kbps, Joint Stereo (OK quality, small size);1049:enabled;1053:checked";
  // Differs from the row above in the channel mode alone, which is enough for the preset not to be
  // recognised.
  QTest::newRow("mp3 same values in stereo open on Custom")
      << mp3Manual + "MP3ChannelMode=0,MP3SampleRate=22050,MP3BitRate=32" << 0 << ""
      << "1057:text=Custom;1054:checked";
  QTest::newRow("mp3 mono channel mode shows Mono")
      << mp3Manual + "MP3ChannelMode=3" << 0 << "" << "1055:checked";
  // Neither 100 kbps nor 7000 Hz is in its list. The lists then fall back to their first rows, 8
  // and 8000, instead of showing nothing.
  QTest::newRow("mp3 values outside the lists show the first rows")
      << mp3Manual + "MP3BitRate=100,MP3SampleRate=7000" << 0 << ""
      << "1049:value=8;1050:value=8000;1057:text=Custom";
  // Preset, Auto and Custom switching.
  QTest::newRow("mp3 preset sets lists and channel")
      << mp3Manual + "MP3ChannelMode=0" << 0 << "choose:1057:648"
      << "1049:value=16;1050:value=11025;1055:checked";
  // Auto is chosen after 64 kbps and 32000 Hz were shown. The values must survive, so that leaving
  // Auto brings the user's own choice back.
  QTest::newRow("mp3 Auto disables but keeps the selections")
      << mp3Manual + "MP3BitRate=64,MP3SampleRate=32000" << 0 << "choose:1057:392"
      << "1049:disabled;1050:disabled;1054:disabled;1049:value=64;1050:value=32000";
  QTest::newRow("mp3 leaving Auto for Custom enables and changes nothing")
      << "MP3BitRate=64,MP3SampleRate=32000" << 0 << "choose:1057:2440"
      << "1049:enabled;1050:enabled;1055:enabled;1049:value=64;1050:value=32000;1057:text=Custom";
  // Which bit rates are possible depends on the sample rate. 8 kbps is fine at 22050 Hz, but 32 is
  // the lowest at 44100 Hz, so the bit rate follows the newly chosen rate.
  QTest::newRow("mp3 44100 Hz lifts 8 kbps to 32")
      << mp3Manual + "MP3BitRate=8,MP3SampleRate=22050" << 0 << "choose:1050:44100"
      << "1049:value=32;1057:text=Custom";
  // The upper limit works the same way: 320 kbps comes down to 64 at 8000 Hz, and in the next row
  // to 160 at 22050 Hz.
  QTest::newRow("mp3 8000 Hz lowers 320 kbps to 64")
      << mp3Manual + "MP3BitRate=320" << 0 << "choose:1050:8000" << "1049:value=64;1057:text=Custom";
  QTest::newRow("mp3 22050 Hz lowers 320 kbps to 160")
      << mp3Manual + "MP3BitRate=320" << 0 << "choose:1050:22050" << "1049:value=160";
  // Here the bit rate is the list being changed, and its new value is corrected at once.
  QTest::newRow("mp3 16 kbps at 32000 Hz becomes 32")
      << mp3Manual + "MP3SampleRate=32000" << 0 << "choose:1049:16" << "1049:value=32";
  // 48 kbps needs no correction at 22050 Hz. The switch to Custom must therefore come from the
  // change itself and not from a correction.
  QTest::newRow("mp3 a legal pair still switches to Custom")
      << mp3Manual + "MP3ChannelMode=1,MP3SampleRate=22050,MP3BitRate=32" << 0 << "choose:1049:48"
      << "1049:value=48;1057:text=Custom";
  QTest::newRow("mp3 another channel switches to Custom")
      << mp3Manual + "MP3ChannelMode=1,MP3SampleRate=22050,MP3BitRate=32" << 0 << "click:1054"
      << "1057:text=Custom;1054:checked";
  // Joint stereo is already selected, so this click changes nothing and the preset stays. The Ogg
  // page answers the same click differently, as a row further down shows.
  QTest::newRow("mp3 the same channel keeps the preset")
      << mp3Manual + "MP3ChannelMode=1,MP3SampleRate=22050,MP3BitRate=32" << 0 << "click:1053"
      << "1057:text=22050 Hz, 32 kbps, Joint Stereo (OK quality, small size)";
  QTest::newRow("mp3 Edit ID3 tag only with Add ID3 tag")
      << "" << 0 << "click:1075" << "1003:enabled";
  QTest::newRow("mp3 Edit ID3 tag off again with No ID3 tag")
      << "ID3TagOpt=0" << 0 << "click:1077" << "1003:disabled";
  // Ticking the box also puts the cursor into the coefficient, which must be enabled first because
  // a disabled field cannot take the focus.
  QTest::newRow("mp3 Amplify enables the coefficient and focuses it")
      << "" << 0 << "click:1035" << "1006:enabled;1010:enabled;focus=1006";
  QTest::newRow("mp3 ID3v2 and info frame boxes show the stored flags")
      << "WriteId3v2Tag=0,WriteMp3InfoFrame=0" << 0 << "" << "1081:unchecked;1081:enabled;1082:unchecked";
  QTest::newRow("mp3 ID3v2 box off while No ID3 tag, on again with Keep")
      << "ID3TagOpt=2" << 0 << "click:1076" << "1081:enabled;1081:checked;1082:checked";
  // The ID3v2 box is switched off but stays ticked, so the choice is still there when tags are
  // wanted again.
  QTest::newRow("mp3 ID3v2 box off once No ID3 tag is chosen")
      << "" << 0 << "click:1077" << "1081:disabled;1081:checked;1082:enabled";
  // Here the links need only be enabled; mp3PageLinks clicks them and checks where they lead.
  QTest::newRow("mp3 links lead to their addresses")
      << "" << 0 << "" << "1073:enabled;1074:enabled";
  // Ogg page.
  QTest::newRow("ogg stereo preset values open on it")
      << oggManual + "OGGBitRate=32000,OGGSampleRate=22050,OGGChannels=2" << 1 << ""
      << "1009:text=22050 Hz, 32 kbps, Stereo (OK quality, small size);1012:checked";
  QTest::newRow("ogg mono preset values open on it")
      << oggManual + "OGGBitRate=16000,OGGSampleRate=11025,OGGChannels=1" << 1 << ""
      << "1009:text=11025 Hz, 16 kbps, Mono (low quality, smaller size);1013:checked";
  // The option is in bit/s and the list in kbps. The division drops the remainder, so 96999 shows
  // as 96 and is not rounded to 97.
  QTest::newRow("ogg bit rate shown in whole kbps")
      << oggManual + "OGGBitRate=96999" << 1 << "" << "1005:value=96";
  QTest::newRow("ogg Mono preset selects Mono, 16 kbps, 11025 Hz")
      << oggManual << 1 << "choose:1009:776" << "1013:checked;1005:value=16;1007:value=11025";
  // The channel count limits the bit rate as well: going to mono at the default rate brings 480
  // kbps down to 224.
  QTest::newRow("ogg Mono at 44100 Hz lowers 480 kbps to 224")
      << oggManual + "OGGBitRate=480000" << 1 << "click:1013" << "1005:value=224;1009:text=Custom";
  // Starts from 32 kbps, a value inside the limits, so the correction to 80 is caused by the
  // chosen 320 alone.
  QTest::newRow("ogg 320 kbps at 8000 Hz stereo becomes 80")
      << oggManual + "OGGSampleRate=8000,OGGBitRate=32000" << 1 << "choose:1005:320"
      << "1005:value=80";
  // With the next row this shows the lower limit depending on channels: at 8000 Hz stereo needs 16
  // kbps, while mono may keep 8.
  QTest::newRow("ogg 8 kbps at 8000 Hz stereo becomes 16")
      << oggManual + "OGGSampleRate=8000,OGGBitRate=32000" << 1 << "choose:1005:8" << "1005:value=16";
  QTest::newRow("ogg 8 kbps at 8000 Hz mono is kept")
      << oggManual + "OGGSampleRate=8000,OGGBitRate=32000,OGGChannels=1" << 1 << "choose:1005:8"
      << "1005:value=8";
  QTest::newRow("ogg 48000 Hz lifts 16 kbps to 48")
      << oggManual + "OGGBitRate=16000,OGGSampleRate=11025" << 1 << "choose:1007:48000"
      << "1005:value=48";
  // Stereo is selected already, yet the click leaves the preset. This differs from the MP3 page,
  // so the two pages cannot simply share one handler.
  QTest::newRow("ogg the same channel still switches to Custom")
      << oggManual + "OGGBitRate=32000,OGGSampleRate=22050,OGGChannels=2" << 1 << "click:1012"
      << "1009:text=Custom";
  QTest::newRow("ogg Auto disables the manual controls")
      << oggManual << 1 << "choose:1009:392" << "1005:disabled;1007:disabled;1012:disabled;1013:disabled";
  QTest::newRow("ogg Edit ID3 tag with Add ID3 tag")
      << "OGGID3TagOpt=0" << 1 << "" << "1075:checked;1003:enabled";
  QTest::newRow("ogg Amplify ticked opens with the coefficient on")
      << "AmplifyOGG=1,AmplifyOGGCoeff=250" << 1 << "" << "1024:enabled;1026:enabled;1024:text=250";
  // WAV page.
  QTest::newRow("wav 8-bit mono preset then 16 bits is Custom")
      << wavManual << 2 << "choose:1058:665;choose:1051:16" << "1058:text=Custom;1051:value=16";
  // Choosing the row that is already shown must not count as a change.
  QTest::newRow("wav 16 bits while 16 bits shown keeps the preset")
      << wavManual + "WAVSampleRate=22050,WAVChannelNum=2,WAVBitsPerSample=16" << 2 << "choose:1051:16"
      << "1058:text=22050 Hz, 16 bits, Stereo (OK quality, small size)";
  QTest::newRow("wav 8-bit mono preset selects Mono")
      << wavManual << 2 << "choose:1058:665" << "1064:checked;1051:value=8;1052:value=11025";
  // Uncompressed sound has no table of allowed bit rates, so none of the three choices may alter
  // another.
  QTest::newRow("wav 96000 Hz with 8 bits mono has no limit")
      << wavManual << 2 << "choose:1051:8;click:1064;choose:1052:96000"
      << "1052:value=96000;1051:value=8;1064:checked;1058:text=Custom";
  QTest::newRow("wav 192000 Hz is offered")
      << wavManual << 2 << "choose:1052:192000" << "1052:value=192000;1058:text=Custom";
  QTest::newRow("wav Auto opens with the manual controls off")
      << "" << 2 << "" << "1058:text=Auto;1051:disabled;1052:disabled;1064:disabled;1065:checked";
  QTest::newRow("wav another channel switches to Custom")
      << wavManual + "WAVSampleRate=22050,WAVChannelNum=2,WAVBitsPerSample=16" << 2 << "click:1064"
      << "1058:text=Custom";
  // FLAC page: presets set rate and channels; level, width and verify stay
  // free of Auto.
  const QString flacManual = "AutoDestFLACEncodingParam=0,";
  // Level, sample width and verify are enabled although Auto is on; rate and channels are the ones
  // Auto switches off.
  QTest::newRow("flac defaults open on Auto with level 5 and the source's width")
      << "" << 4 << ""
      << "1087:value=3001;1088:disabled;1089:disabled;1090:disabled;1089:checked;"
         "1091:text=5 (default);1091:enabled;1092:text=As source;1092:enabled;1093:unchecked;"
         "1076:checked;1003:disabled;1095:disabled;1096:disabled;1095:text=100";
  QTest::newRow("flac stored values open on their rows")
      << flacManual + "FLACSampleRate=48000,FLACChannels=2,FLACCompressionLevel=8,"
                      "FLACBitsPerSample=24,FLACVerify=1,FLACID3TagOpt=0"
      << 4 << ""
      << "1087:text=48000 Hz, Stereo (video and studio);1088:enabled;1091:text=8 (smallest);"
         "1092:text=24 bits;1093:checked;1075:checked;1003:enabled";
  // 44100 Hz is a preset's rate, but the preset wants stereo, so mono leads to Custom (3002).
  QTest::newRow("flac mono at a preset's rate opens on Custom")
      << flacManual + "FLACSampleRate=44100,FLACChannels=1" << 4 << ""
      << "1087:value=3002;1090:checked;1088:value=44100";
  // Starts from 8000 Hz mono, so both the rate and the channel button have to change for this row
  // to pass.
  QTest::newRow("flac preset sets rate and stereo")
      << flacManual + "FLACSampleRate=8000,FLACChannels=1" << 4 << "choose:1087:3013"
      << "1088:value=96000;1089:checked;1087:value=3013";
  QTest::newRow("flac another rate switches to Custom")
      << flacManual + "FLACSampleRate=44100,FLACChannels=2" << 4 << "choose:1088:22050"
      << "1087:text=Custom;1088:value=22050";
  // Each step fails if its row is missing, so 176400 is tested by the first step although the
  // expectation names only the last one.
  QTest::newRow("flac 176400 and 192000 Hz are offered")
      << flacManual + "FLACSampleRate=44100,FLACChannels=2" << 4
      << "choose:1088:176400;choose:1088:192000" << "1087:text=Custom;1088:value=192000";
  QTest::newRow("flac another channel switches to Custom")
      << flacManual + "FLACSampleRate=44100,FLACChannels=2" << 4 << "click:1090"
      << "1087:text=Custom;1090:checked";
  QTest::newRow("flac Auto disables rate and channels, not level or width")
      << flacManual << 4 << "choose:1087:3001"
      << "1088:disabled;1089:disabled;1091:enabled;1092:enabled;1093:enabled";
  QTest::newRow("flac Amplify enables the coefficient and focuses it")
      << "" << 4 << "click:1094" << "1095:enabled;1096:enabled;focus=1095";
  // OPUS page.
  const QString opusManual = "AutoDestOpusEncodingParam=0,";
  QTest::newRow("opus defaults open on Auto, VBR, bit rate off")
      << "" << 5 << ""
      << "1097:value=4001;1098:disabled;1098:text=128;1099:disabled;1100:disabled;1099:checked;"
         "1101:checked;1101:enabled;1076:checked;1105:disabled";
  // The bit rate mode is no part of a preset: mode 2 is shown by its own button while the preset
  // is still recognised.
  QTest::newRow("opus preset values open on the preset")
      << opusManual + "OpusBitRate=32,OpusChannels=1,OpusBitRateMode=2" << 5 << ""
      << "1097:text=32 kbps, Mono (speech, smallest size);1098:enabled;1100:checked;1103:checked";
  QTest::newRow("opus a rate of no preset opens on Custom")
      << opusManual + "OpusBitRate=100" << 5 << "" << "1097:text=Custom;1098:text=100";
  QTest::newRow("opus preset sets bit rate and channels")
      << opusManual + "OpusBitRate=100,OpusChannels=1" << 5 << "choose:1097:4014"
      << "1098:text=192;1099:checked";
  // 967 kbps is beyond the limit of 510, but nothing is refused while typing. The check comes when
  // the page is left, as the refusedValues rows show.
  QTest::newRow("opus typing a bit rate switches to Custom")
      << opusManual + "OpusBitRate=96" << 5 << "type:1098:7"
      << "1097:text=Custom;1098:text=967";
  QTest::newRow("opus mono switches to Custom")
      << opusManual + "OpusBitRate=96" << 5 << "click:1100" << "1097:text=Custom";
  // The mode is independent of the preset list, which stays on Auto (4001).
  QTest::newRow("opus constrained VBR is its own choice")
      << "" << 5 << "click:1102" << "1102:checked;1101:unchecked;1097:value=4001";
  // Output page.
  QTest::newRow("output same as source disables the folder controls")
      << "CreateDirs=1" << 3 << ""
      << "1063:value=199;1047:disabled;1048:disabled;1025:disabled;1068:disabled;1025:checked;1072:checked";
  // The folder controls must react to the list at once, without leaving the page or pressing OK.
  QTest::newRow("output specify folder enables them at once")
      << "" << 3 << "choose:1063:399" << "1047:enabled;1048:enabled;1025:enabled;1068:enabled";
  // 5 is no known rule, so the page shows Auto rename. okCopiesPagesBack checks what OK then makes
  // of it.
  QTest::newRow("output unknown target rule shows Auto rename")
      << "TargetExistsOpt=5" << 3 << ""
      << "1031:text=Auto rename (add number at end of file name)";
  QTest::newRow("output conversion controls show the stored values")
      << "SimultaneousConversions=12,ConvertAllPairs=0,MixSurroundDown=0" << 3 << ""
      << "1078:text=12;1079:unchecked;1080:unchecked";
  QTest::newRow("output 0 conversions at once reads one per core")
      << "" << 3 << "" << "1078:text=One per processor core;1079:checked;1080:checked";
  // Number 1087 is the album check box here. Find takes it from the page in front, so the FLAC
  // page's list of the same number is not meant.
  QTest::newRow("output loudness off leaves the normalising controls off")
      << "" << 3 << "" << "1085:text=Off;1086:text=-18 LUFS;1086:disabled;1087:disabled";
  QTest::newRow("output normalise shows its target and album choice")
      << "Loudness=2,LoudnessTarget=-23,LoudnessAlbum=1" << 3 << ""
      << "1085:text=Normalise to;1086:text=-23 LUFS;1086:enabled;1087:enabled;1087:checked";
  QTest::newRow("output choosing normalise enables them at once")
      << "Loudness=1" << 3 << "choose:1085:2" << "1086:enabled;1087:enabled";
  QTest::newRow("output rules in list order")
      << "TargetExistsOpt=33" << 3 << "" << "1031:text=Skip (not convert)";
  // The example is made from a sample title and expands each field of the pattern: the slashes
  // become folders, and the extension is added at the end.
  QTest::newRow("output name pattern shows its example")
      << "OutputNamePattern=<artist>/<album>/<track> - <title>" << 3 << ""
      << "1083:text=<artist>/<album>/<track> - <title>;"
         "1084:text=For example: Ada Lark/Night Roads/03 - First Light.ogg";
  QTest::newRow("output name pattern example follows the typing")
      << "" << 3 << "text:1083:<genre>/<year> <album>/<disc>-<track> <title> <albumartist>"
      << "1084:text=For example: Jazz/2004 Night Roads/1-03 First Light Ada Lark.ogg";
  // No ".." part survives. The title is left as a folder, and since the last part gave no name,
  // the file is called test.ogg after its source.
  QTest::newRow("output name pattern of unsafe text stays below the folder")
      << "" << 3 << "text:1083:../../<title>/.." << "1084:text=For example: First Light/test.ogg";
  // "1083:text=" with nothing after it expects an empty field.
  QTest::newRow("output empty name pattern keeps the source's name")
      << "" << 3 << "" << "1083:text=;1084:text=Empty: a new file takes its source's name.";
}

void OptionsSheetTest::pageBehaviour() {
  QFETCH(QString, setup);
  QFETCH(int, page);
  QFETCH(QString, actions);
  QFETCH(QString, expect);
  // Created before the sheet, so it is in place for any message raised while the page opens or a
  // step runs.
  MessageRecorder messages;
  Sheet s(Options(setup), page);
  RunCase(s, actions);
  Expect(s, expect);
  // None of these rows may raise a message. Corrections of bit rates and unknown stored values
  // happen silently.
  QCOMPARE(messages.texts, QStringList());
}

// A row names the one message it must raise, or an empty string for none, and the state
// afterwards. Rows refused on a tab switch expect the old page; rows refused on OK expect an open
// sheet.
void OptionsSheetTest::refusedValues_data() {
  QTest::addColumn<QString>("setup");
  QTest::addColumn<int>("page");
  QTest::addColumn<QString>("actions");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("expect");

  // Full texts, compared exactly, so rewording a message in the program means changing it here.
  const QString range = "Invalid amplification coefficient. It's between 10 and 3000.";
  const QString integer = "Please enter an integer.";
  const QString folder = "Please choose an output folder.";
  QTest::newRow("mp3 5 with Amplify, switching tabs")
      << "AmplifyMP3=1" << 0 << "text:1006:5;tab:1" << range << "page=0;focus=1006;open";
  QTest::newRow("mp3 5 with Amplify, OK")
      << "AmplifyMP3=1" << 0 << "text:1006:5;ok" << range << "page=0;focus=1006;open";
  // The value is set while Amplify is still off, where it is allowed. The check runs on leaving
  // the page and must use the box's state at that time.
  QTest::newRow("mp3 3001 after ticking Amplify")
      << "" << 0 << "text:1006:3001;click:1035;tab:3" << range << "page=0;focus=1006;open";
  // Out of range, but unused without Amplify, so it must not keep the user on the page.
  QTest::newRow("mp3 5 without Amplify is accepted")
      << "" << 0 << "text:1006:5;tab:1" << "" << "page=1;open";
  // Both limits belong to the range. Ending on page 2 proves that the MP3 page let go with 10 and
  // the Ogg page with 3000.
  QTest::newRow("mp3 10 and 3000 are accepted")
      << "AmplifyMP3=1,AmplifyOGG=1" << 0 << "text:1006:10;tab:1;text:1024:3000;tab:2" << ""
      << "page=2";
  QTest::newRow("ogg 9 with Amplify, OK")
      << "AmplifyOGG=1" << 1 << "text:1024:9;ok" << range << "page=1;focus=1024;open";
  QTest::newRow("wav 3001 with Amplify, switching tabs")
      << "AmplifyWAV=1" << 2 << "text:1014:3001;tab:0" << range << "page=2;focus=1014;open";
  // The text must be a number even when Amplify is off; only the range depends on the box. No
  // focus is expected, since the field is disabled and cannot take it.
  QTest::newRow("wav empty coefficient is not an integer even without Amplify")
      << "" << 2 << "text:1014:;tab:3" << integer << "page=2;open";
  // 99999999999 is larger than the 2147483647 an int can hold, so it fails as a number before the
  // range is considered.
  QTest::newRow("mp3 coefficient beyond 32 bits is not an integer")
      << "AmplifyMP3=1" << 0 << "text:1006:99999999999;ok" << integer << "page=0;focus=1006;open";
  const QString bitRate = "Invalid bit rate. It's between 6 and 510 kbps.";
  QTest::newRow("flac 9 with Amplify, OK")
      << "AmplifyFLAC=1" << 4 << "text:1095:9;ok" << range << "page=4;focus=1095;open";
  QTest::newRow("flac 3001 with Amplify, switching tabs")
      << "AmplifyFLAC=1" << 4 << "text:1095:3001;tab:0" << range << "page=4;focus=1095;open";
  QTest::newRow("flac empty coefficient is not an integer")
      << "" << 4 << "text:1095:;tab:5" << integer << "page=4;open";
  QTest::newRow("opus bit rate 5, OK")
      << "AutoDestOpusEncodingParam=0" << 5 << "text:1098:5;ok" << bitRate
      << "page=5;focus=1098;open";
  QTest::newRow("opus bit rate 511, switching tabs")
      << "AutoDestOpusEncodingParam=0" << 5 << "text:1098:511;tab:4" << bitRate
      << "page=5;focus=1098;open";
  QTest::newRow("opus bit rate of letters is not an integer")
      << "AutoDestOpusEncodingParam=0" << 5 << "text:1098:abc;ok" << integer
      << "page=5;focus=1098;open";
  // One visit for each limit: the page is left with 6, entered again and left with 510.
  QTest::newRow("opus 6 and 510 are accepted")
      << "AutoDestOpusEncodingParam=0" << 5 << "text:1098:6;tab:4;tab:5;text:1098:510;tab:4" << ""
      << "page=4";
  // Under Auto the bit rate is not used, so 900 passes, just as a coefficient does without
  // Amplify.
  QTest::newRow("opus bit rate out of range under Auto is accepted")
      << "" << 5 << "text:1098:900;tab:4" << "" << "page=4";
  QTest::newRow("opus 5000 with Amplify, OK")
      << "AmplifyOpus=1" << 5 << "text:1105:5000;ok" << range << "page=5;focus=1105;open";
  QTest::newRow("output specified folder left empty, switching tabs")
      << "" << 3 << "choose:1063:399;tab:0" << folder << "page=3;focus=1047;open";
  // A folder that was valid when the sheet opened and was emptied since is refused like one that
  // was never chosen.
  QTest::newRow("output specified folder emptied, OK")
      << "DestOutputFolderOpt=399,DestSpecifiedFolder=/music/out/" << 3 << "text:1047:;ok" << folder
      << "page=3;focus=1047;open";
  // Only an empty text is refused; the field is not trimmed before the check.
  QTest::newRow("output folder of spaces is accepted")
      << "" << 3 << "choose:1063:399;text:1047:   ;tab:0" << "" << "page=0";
  QTest::newRow("output empty folder with same as source is accepted")
      << "" << 3 << "ok" << "" << "closed";
}

// Unlike pageBehaviour, this also looks at what the user was told, and checks the state of the
// sheet only after that.
void OptionsSheetTest::refusedValues() {
  QFETCH(QString, setup);
  QFETCH(int, page);
  QFETCH(QString, actions);
  QFETCH(QString, message);
  QFETCH(QString, expect);
  MessageRecorder messages;
  Sheet s(Options(setup), page);
  RunCase(s, actions);
  // The lists are compared whole, so a refusal that reports itself twice, once for the tab and
  // once for the page, would fail.
  QCOMPARE(messages.texts, message.isEmpty() ? QStringList() : QStringList{message});
  for (QMessageBox::Icon icon : messages.icons) QCOMPARE(icon, QMessageBox::Warning);
  Expect(s, expect);
}

// Each row makes one change, names the option it must reach and the text the file must hold for
// it, and says what a new sheet shows afterwards. OK is added by the test itself.
void OptionsSheetTest::storedAndShownAgain_data() {
  QTest::addColumn<int>("page");
  QTest::addColumn<QString>("actions");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("shown");

  QTest::newRow("mp3 preset") << 0 << "choose:1057:904" << "MP3SampleRate" << "22050"
                              << "1057:text=22050 Hz, 32 kbps, Joint Stereo (OK quality, small size)";
  // The preset switches Auto off, but the bit rate keeps its default of 128.
  QTest::newRow("mp3 auto flag") << 0 << "choose:1057:1416" << "AutoDestMP3EncodingParam" << "0"
                                 << "1049:enabled;1049:value=128";
  QTest::newRow("mp3 stereo") << 0 << "choose:1057:2440;click:1054" << "MP3ChannelMode" << "0"
                              << "1054:checked";
  // Joint stereo is the default, so mono is clicked first; otherwise the last click would change
  // nothing and the row would prove nothing.
  QTest::newRow("mp3 joint stereo") << 0 << "choose:1057:2440;click:1055;click:1053"
                                    << "MP3ChannelMode" << "1" << "1053:checked";
  QTest::newRow("mp3 mono") << 0 << "choose:1057:2440;click:1055" << "MP3ChannelMode" << "3"
                            << "1055:checked";
  QTest::newRow("mp3 bit rate") << 0 << "choose:1057:2440;choose:1049:224" << "MP3BitRate" << "224"
                                << "1049:value=224;1057:text=Custom";
  QTest::newRow("mp3 add tag") << 0 << "click:1075" << "ID3TagOpt" << "0" << "1075:checked;1003:enabled";
  QTest::newRow("mp3 amplify") << 0 << "click:1035;text:1006:250" << "AmplifyMP3Coeff" << "250"
                               << "1035:checked;1006:text=250";
  // The list counts in kbps and the file in bit/s, so 192 must come out as 192000.
  QTest::newRow("ogg bit rate in bit/s") << 1 << "choose:1009:2440;choose:1005:192" << "OGGBitRate"
                                         << "192000" << "1005:value=192";
  QTest::newRow("ogg mono") << 1 << "choose:1009:2440;click:1013" << "OGGChannels" << "1"
                            << "1013:checked";
  QTest::newRow("ogg no tag") << 1 << "click:1077" << "OGGID3TagOpt" << "2" << "1077:checked";
  QTest::newRow("ogg amplify") << 1 << "click:1022" << "AmplifyOGG" << "1" << "1022:checked;1024:enabled";
  QTest::newRow("wav bits") << 2 << "choose:1058:665" << "WAVBitsPerSample" << "8" << "1051:value=8";
  QTest::newRow("wav mono") << 2 << "choose:1058:665" << "WAVChannelNum" << "1" << "1064:checked";
  QTest::newRow("wav rate") << 2 << "choose:1058:2457;choose:1052:88200" << "WAVSampleRate" << "88200"
                            << "1052:value=88200";
  // Three clicks of 10 from the default of 100 give 130.
  QTest::newRow("wav coefficient") << 2 << "click:1037;up:1018:3" << "AmplifyWAVCoeff" << "130"
                                   << "1014:text=130";
  QTest::newRow("output folder option") << 3 << "choose:1063:399;text:1047:/srv/out/"
                                        << "DestOutputFolderOpt" << "399" << "1063:value=399";
  // The letter outside ASCII has to survive the way into the file and back.
  QTest::newRow("output folder text") << 3 << "choose:1063:399;text:1047:/srv/Müsik/"
                                      << "DestSpecifiedFolder" << "/srv/Müsik/" << "1047:text=/srv/Müsik/";
  // The box is disabled until a folder is specified, and OK refuses an empty one, so both steps
  // come before the click.
  QTest::newRow("output create folders") << 3 << "choose:1063:399;text:1047:/o/;click:1025"
                                         << "CreateDirs" << "1" << "1025:checked";
  QTest::newRow("output browse after") << 3 << "click:1072" << "BrowseOutputFolder" << "0"
                                       << "1072:unchecked";
  QTest::newRow("output name pattern")
      << 3 << "text:1083:<artist>/<album>/<track> - <title>" << "OutputNamePattern"
      << "<artist>/<album>/<track> - <title>" << "1083:text=<artist>/<album>/<track> - <title>";
  QTest::newRow("output overwrite") << 3 << "choose:1031:22" << "TargetExistsOpt" << "22"
                                    << "1031:text=Overwrite";
  QTest::newRow("output skip") << 3 << "choose:1031:33" << "TargetExistsOpt" << "33"
                               << "1031:value=33";
  QTest::newRow("output conversions at once typed")
      << 3 << "text:1078:4" << "SimultaneousConversions" << "4" << "1078:text=4";
  // Five steps down from 2 stop at 0, which means one per core and is stored as 0, not as the text
  // shown.
  QTest::newRow("output conversions at once back to one per core")
      << 3 << "text:1078:2;down:1078:5" << "SimultaneousConversions" << "0"
      << "1078:text=One per processor core";
  // 250 + 9 would be 259; the box stops at 256, so the page cannot produce a number the store
  // refuses.
  QTest::newRow("output conversions at once up to the store's limit")
      << 3 << "text:1078:250;up:1078:9" << "SimultaneousConversions" << "256" << "1078:text=256";
  QTest::newRow("output pairs of WAV and MP3 off") << 3 << "click:1079" << "ConvertAllPairs" << "0"
                                                   << "1079:unchecked";
  QTest::newRow("output surround mix-down off") << 3 << "click:1080" << "MixSurroundDown" << "0"
                                                << "1080:unchecked";
  QTest::newRow("output ReplayGain tags") << 3 << "choose:1085:1" << "Loudness" << "1"
                                          << "1085:text=Write ReplayGain tags";
  // Normalising is chosen first, because the target list is disabled without it. The stored number
  // is negative.
  QTest::newRow("output normalise target")
      << 3 << "choose:1085:2;choose:1086:-14" << "LoudnessTarget" << "-14" << "1086:text=-14 LUFS";
  QTest::newRow("output normalise by album")
      << 3 << "choose:1085:2;click:1087" << "LoudnessAlbum" << "1" << "1087:checked";
  QTest::newRow("mp3 ID3v2 tag off") << 0 << "click:1081" << "WriteId3v2Tag" << "0" << "1081:unchecked";
  QTest::newRow("flac level") << 4 << "choose:1091:8" << "FLACCompressionLevel" << "8"
                              << "1091:text=8 (smallest)";
  QTest::newRow("flac bits") << 4 << "choose:1092:16" << "FLACBitsPerSample" << "16"
                             << "1092:text=16 bits";
  QTest::newRow("flac auto flag") << 4 << "choose:1087:3012" << "AutoDestFLACEncodingParam" << "0"
                                  << "1087:value=3012;1088:enabled";
  QTest::newRow("flac rate") << 4 << "choose:1087:3002;choose:1088:88200" << "FLACSampleRate"
                             << "88200" << "1088:value=88200;1087:text=Custom";
  QTest::newRow("flac mono") << 4 << "choose:1087:3002;click:1090" << "FLACChannels" << "1"
                             << "1090:checked";
  QTest::newRow("flac verify") << 4 << "click:1093" << "FLACVerify" << "1" << "1093:checked";
  QTest::newRow("flac no tag") << 4 << "click:1077" << "FLACID3TagOpt" << "2" << "1077:checked";
  QTest::newRow("flac coefficient") << 4 << "click:1094;up:1096:2" << "AmplifyFLACCoeff" << "120"
                                    << "1094:checked;1095:text=120";
  QTest::newRow("opus auto flag") << 5 << "choose:1097:4012" << "AutoDestOpusEncodingParam" << "0"
                                  << "1097:value=4012;1098:enabled";
  QTest::newRow("opus bit rate") << 5 << "choose:1097:4002;text:1098:300" << "OpusBitRate" << "300"
                                 << "1098:text=300;1097:text=Custom";
  QTest::newRow("opus mono") << 5 << "choose:1097:4002;click:1100" << "OpusChannels" << "1"
                             << "1100:checked";
  QTest::newRow("opus CBR") << 5 << "click:1103" << "OpusBitRateMode" << "2" << "1103:checked";
  QTest::newRow("opus add tag") << 5 << "click:1075" << "OpusTagOpt" << "0" << "1075:checked;1003:enabled";
  QTest::newRow("opus amplify") << 5 << "click:1104;text:1105:40" << "AmplifyOpusCoeff" << "40"
                                << "1104:checked;1105:text=40";
  QTest::newRow("mp3 info frame off") << 0 << "click:1082" << "WriteMp3InfoFrame" << "0"
                                      << "1082:unchecked";
}

// Goes the whole way once: change through a modal sheet, file on disk, options loaded from it, and
// a second sheet showing them. An error on any side, in saving, loading or showing, appears at its
// own check.
void OptionsSheetTest::storedAndShownAgain() {
  QFETCH(int, page);
  QFETCH(QString, actions);
  QFETCH(QString, name);
  QFETCH(QString, stored);
  QFETCH(QString, shown);
  TempDir dir;
  RegistryStore store(dir.path());
  ConvOptions options;
  options.LastOptionsPage = page;
  // Registered before OnOptions, because that call blocks in the modal loop until the sheet
  // closes. The function runs inside that loop.
  WhenModal([actions](QWidget* modal) {
    auto* sheet = qobject_cast<COptSheet*>(modal);
    QVERIFY(sheet);
    const auto find = [sheet](const QString& id) {
      return sheet->GetPage(sheet->GetActiveIndex())->findChild<QWidget*>(id);
    };
    // The final "ok" ends the modal loop. If a step failed earlier, it would not be reached.
    Act(*sheet, find, actions + ";ok");
  });
  QVERIFY(OnOptions(nullptr, options, store));
  QCOMPARE(StoredValue(store, name.toUtf8().constData()), stored);

  ConvOptions loaded;
  QCOMPARE(LoadOptions(loaded, store).code, StoreResult::Ok);
  // The last page is not in the file, so it is carried over by hand; otherwise the comparison of
  // all fields would fail for that reason alone.
  loaded.LastOptionsPage = options.LastOptionsPage;
  QVERIFY(loaded == options);
  // Built from the loaded options, not from those still in memory, so the page shows what really
  // went through the file.
  Sheet again(loaded, page);
  Expect(again, shown);
}

// Tests which fields OK writes back. Only pages that were shown have controls to read, so `visit`
// decides much of the result. `expected` uses the same notation as `setup`, and "same" stands for
// no change at all.
void OptionsSheetTest::okCopiesPagesBack_data() {
  QTest::addColumn<QString>("setup");
  QTest::addColumn<QString>("visit");
  QTest::addColumn<QString>("actions");  // on the last page visited
  QTest::addColumn<QString>("expected");

  QTest::newRow("defaults, every page shown") << "" << "0;1;2;3;4;5" << "" << "";
  // Every page is shown and nothing is touched, so nothing may change. The WAV coefficient of 5 is
  // out of range but passes because Amplify is off there.
  QTest::newRow("manual values on their lists, every page shown")
      << "AutoDestMP3EncodingParam=0,MP3BitRate=256,MP3SampleRate=48000,MP3ChannelMode=3,"
         "AutoDestOGGEncodingParam=0,OGGBitRate=400000,OGGSampleRate=48000,OGGChannels=1,"
         "AutoDestWAVEncodingParam=0,WAVSampleRate=6000,WAVChannelNum=1,WAVBitsPerSample=8,"
         "DestOutputFolderOpt=399,DestSpecifiedFolder=/a b/,CreateDirs=1,TargetExistsOpt=22,"
         "AmplifyMP3=1,AmplifyMP3Coeff=3000,AmplifyWAVCoeff=5,BrowseOutputFolder=0,ID3TagOpt=2,"
         "WriteId3v2Tag=0,WriteMp3InfoFrame=0,SimultaneousConversions=256,ConvertAllPairs=0,"
         "MixSurroundDown=0,AutoDestFLACEncodingParam=0,FLACSampleRate=6000,FLACChannels=1,"
         "FLACCompressionLevel=0,FLACBitsPerSample=16,FLACVerify=1,FLACID3TagOpt=0,AmplifyFLAC=1,"
         "AmplifyFLACCoeff=10,AutoDestOpusEncodingParam=0,OpusBitRate=6,OpusChannels=1,"
         "OpusBitRateMode=1,OpusTagOpt=2,AmplifyOpus=1,AmplifyOpusCoeff=3000"
      << "0;1;2;3;4;5" << "" << "same";
  // The preset put other values into the controls before Auto was chosen again. Under Auto they
  // are not copied back, so 22050 Hz mono stays.
  QTest::newRow("flac Auto after a preset keeps the manual fields")
      << "FLACSampleRate=22050,FLACChannels=1" << "4" << "choose:1087:3011;choose:1087:3001"
      << "FLACSampleRate=22050,FLACChannels=1";
  QTest::newRow("opus Auto after a preset keeps the manual fields")
      << "OpusBitRate=300,OpusChannels=1" << "5" << "choose:1097:4013;choose:1097:4001"
      << "OpusBitRate=300,OpusChannels=1";
  // The level does not depend on Auto, so it is copied back even here, and 12, which is not in the
  // list, turns into 5.
  QTest::newRow("flac level off the list becomes 5 once shown")
      << "FLACCompressionLevel=12" << "4" << "" << "FLACCompressionLevel=5";
  // Page 1 is not visited, yet the value changes: 128500 / 1000 is 128, and 128 * 1000 is 128000.
  // The detour through kbps does not wait for the page to be shown.
  QTest::newRow("ogg bit rate is truncated to kbps even unseen")
      << "AutoDestOGGEncodingParam=0,OGGBitRate=128500" << "0"
      << "" << "AutoDestOGGEncodingParam=0,OGGBitRate=128000";
  // With Auto on, the bit rate is not written back, so the 500 bit/s survive even though the page
  // was shown.
  QTest::newRow("ogg bit rate under Auto keeps its remainder")
      << "OGGBitRate=128500" << "0;1" << "" << "OGGBitRate=128500";
  // The list had to select its first row, 8, and OK takes that over. The next row shows that 100
  // is kept when the list was not created.
  QTest::newRow("mp3 bit rate off the list becomes the first row once shown")
      << "AutoDestMP3EncodingParam=0,MP3BitRate=100" << "0"
      << "" << "AutoDestMP3EncodingParam=0,MP3BitRate=8";
  QTest::newRow("mp3 bit rate off the list is kept when unseen")
      << "AutoDestMP3EncodingParam=0,MP3BitRate=100" << "1"
      << "" << "AutoDestMP3EncodingParam=0,MP3BitRate=100";
  QTest::newRow("mp3 manual values under Auto are kept")
      << "MP3BitRate=100,MP3SampleRate=7000" << "0" << "" << "MP3BitRate=100,MP3SampleRate=7000";
  // The page showed the unknown rule as Auto rename and writes back that row's number, 11.
  QTest::newRow("target rule 5 becomes 11 once the page was shown")
      << "TargetExistsOpt=5" << "3" << "" << "TargetExistsOpt=11";
  QTest::newRow("target rule 5 stays when the page was not shown")
      << "TargetExistsOpt=5" << "0" << "" << "TargetExistsOpt=5";
  QTest::newRow("mp3 Auto after manual changes keeps the manual fields")
      << "AutoDestMP3EncodingParam=0,MP3BitRate=48,MP3SampleRate=24000,MP3ChannelMode=0" << "0"
      << "choose:1057:1416;choose:1057:392" << "MP3BitRate=48,MP3SampleRate=24000,MP3ChannelMode=0";
  QTest::newRow("wav Auto after manual changes keeps the manual fields")
      << "AutoDestWAVEncodingParam=0,WAVSampleRate=6000,WAVChannelNum=1,WAVBitsPerSample=8" << "2"
      << "choose:1058:1433;choose:1058:409" << "WAVSampleRate=6000,WAVChannelNum=1,WAVBitsPerSample=8";
  QTest::newRow("ogg Auto toggled off and on keeps the manual fields")
      << "OGGBitRate=64000,OGGSampleRate=16000,OGGChannels=1" << "1"
      << "choose:1009:2440;choose:1009:392" << "OGGBitRate=64000,OGGSampleRate=16000,OGGChannels=1";
  QTest::newRow("unknown folder option becomes same as source once shown")
      << "DestOutputFolderOpt=7" << "3" << "" << "DestOutputFolderOpt=199";
}

// Runs the real modal sheet with a save function of its own, and compares both the options changed
// in place and the copy handed to that function.
void OptionsSheetTest::okCopiesPagesBack() {
  QFETCH(QString, setup);
  QFETCH(QString, visit);
  QFETCH(QString, actions);
  QFETCH(QString, expected);
  ConvOptions options = Options(setup);
  ConvOptions want = expected == "same" ? options : Options(expected);
  QString steps;
  for (const QString& tab : visit.split(';')) steps += "tab:" + tab + ";";
  const int last = visit.split(';').last().toInt();
  // The sheet opens on the first page of the visit. With the default of 0 the MP3 page would be
  // shown as well and spoil the rows about unseen pages.
  options.LastOptionsPage = visit.split(';').first().toInt();  // the only pages shown
  WhenModal([steps, actions](QWidget* modal) {
    auto* sheet = qobject_cast<COptSheet*>(modal);
    const auto find = [sheet](const QString& id) {
      return sheet->GetPage(sheet->GetActiveIndex())->findChild<QWidget*>(id);
    };
    Act(*sheet, find, steps + actions + ";ok");
  });
  int saves = 0;
  ConvOptions saved;
  QVERIFY(RunOptionsSheet(nullptr, options, [&](const ConvOptions& o) {
    ++saves;
    saved = o;
  }));
  // One press of OK means one save, however many pages were visited.
  QCOMPARE(saves, 1);
  want.LastOptionsPage = last;
  QVERIFY(options == want);
  // The save function runs before the sheet records its last page, so the copy lacks it and gets
  // it here.
  saved.LastOptionsPage = last;  // not stored; set as the sheet closes
  QVERIFY(saved == options);
}

void OptionsSheetTest::cancelDiscardsEverything_data() {
  QTest::addColumn<QString>("end");
  QTest::newRow("Cancel") << "cancel";
  QTest::newRow("Escape") << "escape";
  QTest::newRow("window closed") << "close";
}

void OptionsSheetTest::cancelDiscardsEverything() {
  QFETCH(QString, end);
  TempDir dir;
  RegistryStore store(dir.path());
  // 96500 would become 96000 on OK, so even the silent loss of the remainder would betray a
  // cancelled sheet that copied its pages back.
  ConvOptions options = Options("AutoDestOGGEncodingParam=0,OGGBitRate=96500,AmplifyWAV=1");
  // Writes a file first, so there are bytes to compare. Without it a sheet that wrongly saved
  // could only be noticed by the file's appearance.
  QVERIFY(SaveOptions(options, store, SAVE_OPTIONS | SAVE_FOLDER));
  const std::string before = ReadFileBytes(store.FilePath());
  QVERIFY(!before.empty());
  const ConvOptions original = options;

  MessageRecorder messages;
  WhenModal([end](QWidget* modal) {
    auto* sheet = qobject_cast<COptSheet*>(modal);
    const auto find = [sheet](const QString& id) {
      return sheet->GetPage(sheet->GetActiveIndex())->findChild<QWidget*>(id);
    };
    // Changes something on four pages and ends on page 2, the page the sheet must remember.
    Act(*sheet, find,
        "choose:1057:648;click:1075;click:1035;click:1081;click:1082;tab:1;choose:1005:320;"
        "click:1013;tab:3;choose:1063:399;text:1047:/x/;choose:1031:33;text:1078:3;click:1079;"
        "click:1080;tab:2;choose:1058:665");
    if (end == "cancel") sheet->CancelButton()->click();
    else if (end == "escape") QTest::keyClick(sheet, Qt::Key_Escape);
    else sheet->close();
  });
  // False tells the caller that nothing was taken over.
  QVERIFY(!OnOptions(nullptr, options, store));
  QCOMPARE(messages.texts, QStringList());
  // The page last shown is the one thing that outlives Cancel. It is put back below so that the
  // remaining fields can be compared in one go.
  QCOMPARE(options.LastOptionsPage, 2);
  options.LastOptionsPage = original.LastOptionsPage;
  QVERIFY(options == original);
  // Byte for byte, so rewriting the file with equal values in another form would fail too.
  QVERIFY(ReadFileBytes(store.FilePath()) == before);
}

// Four sheets in a row share one options object, and each must open on the page where the last one
// ended, whether by OK or by Cancel.
void OptionsSheetTest::reopensOnLastPage() {
  ConvOptions options;
  const auto run = [&options](int expectOpen, int switchTo, bool ok) {
    WhenModal([=](QWidget* modal) {
      auto* sheet = qobject_cast<COptSheet*>(modal);
      QCOMPARE(sheet->GetActiveIndex(), expectOpen);
      // The page that opens must have built its controls, not merely be selected.
      QVERIFY(sheet->GetPage(expectOpen)->Initialised());
      // The steps are only "tab" and "ok" or "cancel", which need no control, so the search
      // function may return null.
      Act(*sheet, [](const QString&) { return nullptr; },
          QStringLiteral("tab:%1;%2").arg(switchTo).arg(ok ? "ok" : "cancel"));
    });
    return RunOptionsSheet(nullptr, options, [](const ConvOptions&) {});
  };
  QVERIFY(!run(0, 2, false));
  QCOMPARE(options.LastOptionsPage, 2);
  QVERIFY(run(2, 3, true));
  QCOMPARE(options.LastOptionsPage, 3);
  QVERIFY(!run(3, 1, false));
  QCOMPARE(options.LastOptionsPage, 1);
  // An index outside the pages must lead to page 0 and then be replaced by the page really shown.
  options.LastOptionsPage = 9;  // not a page: the first one opens
  QVERIFY(!run(0, 0, false));
  QCOMPARE(options.LastOptionsPage, 0);
}

// The Ogg arrows differ from the others: they move by 1 instead of 10 and do not stop at 10 and
// 3000. Two rows fix that difference on purpose.
void OptionsSheetTest::coefficientArrows_data() {
  QTest::addColumn<QString>("setup");
  QTest::addColumn<int>("page");
  QTest::addColumn<QString>("clicks");
  QTest::addColumn<QString>("shown");

  QTest::newRow("mp3 up raises by 10") << "AmplifyMP3=1" << 0 << "up:1010" << "1006:text=110";
  QTest::newRow("mp3 down lowers by 10") << "AmplifyMP3=1" << 0 << "down:1010:2" << "1006:text=80";
  // 2995 + 10 passes the limit, so the first click lands on 3000 and the other two leave it there.
  QTest::newRow("mp3 up stops at 3000")
      << "AmplifyMP3=1,AmplifyMP3Coeff=2995" << 0 << "up:1010:3" << "1006:text=3000";
  QTest::newRow("mp3 down stops at 10")
      << "AmplifyMP3=1,AmplifyMP3Coeff=15" << 0 << "down:1010:3" << "1006:text=10";
  // The arrows start from the text in the field and not from a position remembered earlier: 503
  // becomes 513, not 110.
  QTest::newRow("mp3 typed value then arrow")
      << "AmplifyMP3=1" << 0 << "text:1006:503;up:1010" << "1006:text=513";
  QTest::newRow("wav up stops at 3000")
      << "AmplifyWAV=1,AmplifyWAVCoeff=2990" << 2 << "up:1018:2" << "1014:text=3000";
  QTest::newRow("wav down lowers by 10") << "AmplifyWAV=1" << 2 << "down:1018" << "1014:text=90";
  QTest::newRow("ogg up raises by one") << "AmplifyOGG=1" << 1 << "up:1026" << "1024:text=101";
  QTest::newRow("flac up stops at 3000")
      << "AmplifyFLAC=1,AmplifyFLACCoeff=2990" << 4 << "up:1096:2" << "1095:text=3000";
  QTest::newRow("opus down stops at 10")
      << "AmplifyOpus=1,AmplifyOpusCoeff=25" << 5 << "down:1106:3" << "1105:text=10";
  QTest::newRow("ogg down lowers by one") << "AmplifyOGG=1" << 1 << "down:1026:3" << "1024:text=97";
  // 3001 may stand in the field for now; the range check comes when the page is left, which this
  // test does not do.
  QTest::newRow("ogg arrows do not keep 10 to 3000")
      << "AmplifyOGG=1,AmplifyOGGCoeff=3000" << 1 << "up:1026" << "1024:text=3001";
  QTest::newRow("ogg arrows start from the typed value")
      << "AmplifyOGG=1" << 1 << "text:1024:42;up:1026" << "1024:text=43";
}

void OptionsSheetTest::coefficientArrows() {
  QFETCH(QString, setup);
  QFETCH(int, page);
  QFETCH(QString, clicks);
  QFETCH(QString, shown);
  MessageRecorder messages;
  Sheet s(Options(setup), page);
  RunCase(s, clicks);
  Expect(s, shown);
  QCOMPARE(messages.texts, QStringList());
}

void OptionsSheetTest::stepSpinControl_data() {
  QTest::addColumn<int>("lower");
  QTest::addColumn<int>("upper");
  QTest::addColumn<int>("step");
  QTest::addColumn<bool>("stepTaken");
  QTest::addColumn<int>("start");
  QTest::addColumn<bool>("up");
  QTest::addColumn<int>("end");

  QTest::newRow("track range, step 1 up") << 0 << 255 << 1 << true << 7 << true << 8;
  QTest::newRow("track range stops at 255") << 0 << 255 << 1 << true << 255 << true << 255;
  QTest::newRow("track range stops at 0") << 0 << 255 << 1 << true << 0 << false << 0;
  QTest::newRow("step of 5") << 0 << 255 << 5 << true << 10 << true << 15;
  // 253 + 5 is cut to 255; the control does not refuse the click or stay at 253.
  QTest::newRow("step of 5 near the end") << 0 << 255 << 5 << true << 253 << true << 255;
  // A step has to be smaller than the range. 255 is refused and the step stays 1, so one click
  // leads from 10 to 11; the next row shows 254 accepted.
  QTest::newRow("step as wide as the range is refused") << 0 << 255 << 255 << false << 10 << true << 11;
  QTest::newRow("step one less than the range") << 0 << 255 << 254 << true << 0 << true << 254;
  // With a lower end of 100 and an upper end of 0, up counts down from 50 to 49. SetStep reports a
  // refusal here, and the step remains 1.
  QTest::newRow("reversed range: up moves towards upper") << 100 << 0 << 1 << false << 50 << true << 49;
}

void OptionsSheetTest::stepSpinControl() {
  QFETCH(int, lower);
  QFETCH(int, upper);
  QFETCH(int, step);
  QFETCH(bool, stepTaken);
  QFETCH(int, start);
  QFETCH(bool, up);
  QFETCH(int, end);
  QWidget owner;
  auto* edit = new QLineEdit(&owner);
  edit->setGeometry(0, 0, 60, 20);
  // A local object with a local parent: declared after the owner, so it is destroyed first and
  // removes itself from the owner's children. The line edit, made with new, is deleted by the
  // owner.
  CStepSpinCtrl spin(&owner);
  spin.setGeometry(70, 0, 15, 20);
  spin.SetBuddy(edit, true);
  // Attaching takes the arrows' width out of the line edit, so both together still fill its
  // original 60 pixels, with the arrows directly at its right edge.
  QCOMPARE(edit->width() + spin.width(), 60);
  QCOMPARE(spin.x(), edit->geometry().right() + 1);
  spin.SetRange32(lower, upper);
  QCOMPARE(spin.SetStep(step), stepTaken);
  QCOMPARE(spin.Step(), stepTaken ? step : 1);
  edit->setText(QString::number(start));
  QList<int> deltas;
  QObject::connect(&spin, &CStepSpinCtrl::DeltaPos, [&deltas](int d) { deltas << d; });
  up ? spin.ClickUp() : spin.ClickDown();
  QCOMPARE(edit->text(), QString::number(end));
  QCOMPARE(spin.Pos(), end);
  QCOMPARE(deltas.size(), 1);
  // The signal carries the full step even when the position was cut off or did not move, as at
  // 255. Only its size is compared, since the sign depends on the direction.
  QCOMPARE(qAbs(deltas[0]), spin.Step());
}

// The folder is stored with a closing slash but the chooser starts without it, and each row
// follows one way through that conversion.
void OptionsSheetTest::browseFolder_data() {
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("startsAt");
  QTest::addColumn<QString>("chosen");  // "<cancel>" for Cancel
  QTest::addColumn<QString>("result");

  QTest::newRow("unchanged keeps its trailing slash") << "/d/Output/" << "/d/Output" << "/d/Output"
                                                      << "/d/Output/";
  QTest::newRow("new folder gets a slash") << "" << "" << "/music/new" << "/music/new/";
  // For the root, the slash is the whole path: removing it would leave nothing, and adding one
  // would double it.
  QTest::newRow("root stays root") << "/" << "/" << "/" << "/";
  QTest::newRow("cancel changes nothing") << "/keep/" << "/keep" << "<cancel>" << "/keep/";
  // The path has 4101 characters. It is dropped as a whole and not shortened, as a cut path would
  // name another folder.
  QTest::newRow("too long for the store is ignored")
      << "/keep/" << "/keep" << "/" + QString(4100, 'x') << "/keep/";
}

void OptionsSheetTest::browseFolder() {
  QFETCH(QString, folder);
  QFETCH(QString, startsAt);
  QFETCH(QString, chosen);
  QFETCH(QString, result);
  QString title, start;
  // Notes what the page asks for and answers at once, without a dialog. It holds references to
  // this function's variables and must not be called after it returns.
  SetFolderChooser([&](QWidget*, const QString& t, const QString& s) -> std::optional<QString> {
    title = t;
    start = s;
    if (chosen == "<cancel>") return std::nullopt;
    return chosen;
  });
  // The browse button is enabled only with a specified folder, hence option 399.
  ConvOptions options = Options("DestOutputFolderOpt=399");
  options.DestSpecifiedFolder = folder.toStdString();
  Sheet s(options, 3);
  RunCase(s, "click:1048");
  QCOMPARE(title, QStringLiteral("Please choose an output folder:"));
  QCOMPARE(start, startsAt);
  Expect(s, "1047:text=" + result);
}

void OptionsSheetTest::editTagFromPage_data() {
  QTest::addColumn<int>("page");
  QTest::addColumn<bool>("confirm");
  QTest::newRow("mp3, OK") << 0 << true;
  QTest::newRow("mp3, Cancel") << 0 << false;
  QTest::newRow("ogg, OK") << 1 << true;
  QTest::newRow("ogg, Cancel") << 1 << false;
  QTest::newRow("flac, OK") << 4 << true;
  QTest::newRow("opus, OK") << 5 << true;
  QTest::newRow("opus, Cancel") << 5 << false;
}

// Opens the tag dialog from a page, fills in an artist, ends it with OK or Cancel, and then checks
// the tag records of all formats.
void OptionsSheetTest::editTagFromPage() {
  QFETCH(int, page);
  QFETCH(bool, confirm);
  ConvOptions options = Options("ID3TagOpt=0,OGGID3TagOpt=0,FLACID3TagOpt=0,OpusTagOpt=0");
  Sheet s(options, page);
  // Must be registered before the click on 1003, which blocks until the tag dialog closes. The
  // dialog's buttons are found by the numbers 1 for OK and 2 for Cancel.
  WhenModal([confirm](QWidget* dlg) {
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Edit ID3 tag"));
    Control<QLineEdit>(dlg, "1019")->setText(QString::fromUtf8("Ægir Ödlund"));
    Control<QAbstractButton>(dlg, confirm ? "1" : "2")->click();
  });
  RunCase(s, "click:1003;ok");
  QVERIFY(!s.sheet.isVisible());
  // This sheet runs without the modal function that would copy the pages back on OK, so the test
  // does it itself.
  CopyPagesToOptions(s.pages, s.options);
  // Only the page's own tag record takes the edit.
  const TagFields* records[] = {&s.options.ID3Tag, &s.options.OGGID3Tag, nullptr, nullptr,
                                &s.options.FLACID3Tag, &s.options.OpusTag};
  // The array is indexed by page number, with null for the WAV and output pages, which have no
  // record. Checking all others shows that an edit does not spill into another format.
  for (int i = 0; i < 6; ++i) {
    if (records[i] == nullptr) continue;
    const bool edited = i == page && confirm;
    QCOMPARE(QString::fromUtf8(records[i]->artist),
             edited ? QString::fromUtf8("Ægir Ödlund") : QString());
    if (!edited) QVERIFY(*records[i] == TagFields::Default());
  }
}

void OptionsSheetTest::mp3PageLinks_data() {
  QTest::addColumn<QString>("id");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("address");
  QTest::newRow("joint stereo search") << "1073" << "Joint Stereo vs. Stereo"
                                       << QString::fromLatin1(kJointStereoSearchAddress);
  QTest::newRow("LAME home page") << "1074" << "The program uses LAME MP3 encoder."
                                  << QString::fromLatin1(kLameAddress);
}

void OptionsSheetTest::mp3PageLinks() {
  QFETCH(QString, id);
  QFETCH(QString, text);
  QFETCH(QString, address);
  // Stands in for the desktop, so a click on a link is noted and no browser starts.
  struct Recorder : IDesktopOpener {
    bool OpenUrl(const QUrl& url) override {
      opened << url;
      return true;
    }
    bool ShowInFileManager(const QUrl&) override { return true; }
    QList<QUrl> opened;
  } recorder;
  SetDesktopOpener(&recorder);
  Sheet s(ConvOptions(), 0);
  auto* link = qobject_cast<CLinkLabel*>(s.Find(id));
  QVERIFY(link);
  QCOMPARE(link->text(), text);
  QCOMPARE(link->Underline(), 1);
  QVERIFY(link->font().underline());
  QTest::mouseClick(link, Qt::LeftButton);
  // Taken back before the recorder, a local variable, goes out of scope.
  SetDesktopOpener(nullptr);
  QCOMPARE(recorder.opened, QList<QUrl>{QUrl(address)});
  QVERIFY(link->Visited());
  // Checks the constant itself too: the comparison above would also hold if both sides had the
  // same wrong address.
  QVERIFY(address.contains(id == "1073" ? "joint+stereo+vs+stereo" : "lame"));
}

void OptionsSheetTest::tabGoesThroughThePageBeforeOkAndCancel_data() {
  QTest::addColumn<int>("page");
  QTest::newRow("MP3 Options") << 0;
  QTest::newRow("OGG Options") << 1;
  QTest::newRow("WAV Options") << 2;
  QTest::newRow("Output Options") << 3;
  QTest::newRow("FLAC Options") << 4;
  QTest::newRow("OPUS Options") << 5;
}

// Starts on the tab bar and presses Tab until the focus returns there, collecting each stop. The
// order must be the page's controls, OK, Cancel, tab bar.
void OptionsSheetTest::tabGoesThroughThePageBeforeOkAndCancel() {
  QFETCH(int, page);
  Sheet s(ConvOptions(), page);
  QTabBar* bar = Tabs(s.sheet)->tabBar();
  bar->setFocus(Qt::TabFocusReason);
  QWidget* shown = s.sheet.GetPage(page);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(bar));
  QList<QWidget*> order;
  do {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order << QApplication::focusWidget();
  } while (order.size() < 60 && order.last() != bar);
  QCOMPARE(order.last(), static_cast<QWidget*>(bar));
  const int ok = order.indexOf(s.sheet.OkButton());
  QVERIFY(ok > 0);
  QCOMPARE(order.value(ok + 1), static_cast<QWidget*>(s.sheet.CancelButton()));
  // With 10 stops on the page, OK is at 10, Cancel at 11 and the bar at 12, which makes 13
  // entries. One more would mean a stray stop after Cancel.
  QCOMPARE(ok + 3, order.size());  // OK, Cancel, then the tab bar again
  // Everything before OK is a control of the page shown, and Tab reached
  // each of its controls that take the focus by Tab.
  int reachable = 0;
  for (QWidget* w : shown->findChildren<QWidget*>()) {
    // Radio buttons are left out because a group gets one stop for all its buttons, and widgets
    // with a focus proxy because the proxy takes the focus for them.
    if (w->isVisibleTo(shown) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
        w->focusProxy() == nullptr && !qobject_cast<QRadioButton*>(w)) {
      ++reachable;
    }
  }
  for (int i = 0; i < ok; ++i) {
    QVERIFY2(shown->isAncestorOf(order[i]), qPrintable(order[i]->objectName()));
  }
  // At least, not exactly: the radio groups add stops that were not counted above.
  QVERIFY2(ok >= reachable, qPrintable(QString("%1 of %2").arg(ok).arg(reachable)));
}

void OptionsSheetTest::fontsAndTextsFit_data() {
  QTest::addColumn<int>("page");
  QTest::newRow("MP3 Options") << 0;
  QTest::newRow("OGG Options") << 1;
  QTest::newRow("WAV Options") << 2;
  QTest::newRow("Output Options") << 3;
  QTest::newRow("FLAC Options") << 4;
  QTest::newRow("OPUS Options") << 5;
}

// Measures the sheet as laid out on this machine: captions, fonts, controls and list rows must fit
// for every page.
void OptionsSheetTest::fontsAndTextsFit() {
  QFETCH(int, page);
  Sheet s(ConvOptions(), page);
  const QStringList captions = {"MP3 Options",    "OGG Options",  "WAV Options",
                                "Output Options", "FLAC Options", "OPUS Options"};
  QCOMPARE(s.sheet.windowTitle(), QStringLiteral("Options"));
  QCOMPARE(s.sheet.GetPageCount(), 6);
  QTabBar* bar = Tabs(s.sheet)->tabBar();
  for (int i = 0; i < 6; ++i) {
    QCOMPARE(Tabs(s.sheet)->tabText(i), captions[i]);
    // Every tab shows its whole caption, none scrolled out of the bar.
    QVERIFY2(bar->rect().contains(bar->tabRect(i)), qPrintable(captions[i]));
    // The bar could contain a tab whose text is shortened, so the width of the text is compared as
    // well.
    QVERIFY(bar->tabRect(i).width() > bar->fontMetrics().horizontalAdvance(captions[i]));
  }
  // Direct children only, so buttons on the pages do not count; OK and Cancel are the two.
  QCOMPARE(s.sheet.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly).size(), 2);
  COptPage* p = s.sheet.GetPage(page);
  const QFont expected = SansFont(11);
  // Includes the page and the sheet themselves, as a child without a font of its own takes its
  // parent's.
  for (QWidget* w : p->findChildren<QWidget*>(Qt::FindDirectChildrenOnly) + QList<QWidget*>{p, &s.sheet}) {
    QCOMPARE(w->font().pixelSize(), 11);
    QCOMPARE(w->font().family(), expected.family());
  }
  const QStringList faults = LayoutFaults(p) + LayoutFaults(&s.sheet);
  QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
  // An open list is wide enough for its longest row.
  for (QComboBox* list : p->findChildren<QComboBox*>()) {
    for (int row = 0; row < list->count(); ++row) {
      const int need = list->fontMetrics().horizontalAdvance(list->itemText(row));
      QVERIFY2(list->view()->minimumWidth() >= need, qPrintable(list->itemText(row)));
    }
  }
  // Compares with 368 horizontal dialog units converted to pixels, so the page is not narrower
  // than its template asks for.
  QVERIFY(p->size().width() >= DluX(368));
}

// Saves options through the sheet and converts with the separate command line program. The two
// share nothing but the store folder, so the result can only come from the file.
void OptionsSheetTest::commandLineUsesSavedOptions() {
  TempDir dir, out, storeDir;
  RegistryStore store(storeDir.path());
  TestOggSpec spec;
  // Half a second in stereo at 44100 Hz. It differs from the saved mono, 11025 Hz and 8 bits in
  // each value, so a conversion that ignored the options could not pass.
  spec.channels = 2;
  spec.rate = 44100;
  spec.frames = 22050;
  const std::string source = dir.File("song.ogg");
  QVERIFY(WriteTestOgg(source, spec));

  ConvOptions options;
  options.LastOptionsPage = 2;
  const QString folder = QString::fromStdString(out.path());
  WhenModal([folder](QWidget* modal) {
    auto* sheet = qobject_cast<COptSheet*>(modal);
    const auto find = [sheet](const QString& id) {
      return sheet->GetPage(sheet->GetActiveIndex())->findChild<QWidget*>(id);
    };
    // Starts on the WAV page, since `options` opens there, and then names the output folder, which
    // is not the source's.
    Act(*sheet, find, "choose:1058:665;tab:3;choose:1063:399;text:1047:" + folder + ";ok");
  });
  QVERIFY(OnOptions(nullptr, options, store));

  const ProgramResult r =
      RunProgram(TARNWICK_CLI, {"--store", storeDir.path(), "--to", "wav", source});
  QVERIFY2(r.exitCode == 0, (r.out + r.err).c_str());
  WavFacts facts;
  // The file is looked for in the specified folder under the source's name, which tests the output
  // page's setting along with the WAV page's.
  QVERIFY2(ReadWavFacts(out.File("song.wav"), facts), (r.out + r.err).c_str());
  QCOMPARE(facts.channels, 1);
  QCOMPARE(facts.rate, 11025);
  QCOMPARE(facts.bits, 8);
}

// A FLAC page choice saved through the sheet is what the command line's
// FLAC conversion uses next.
void OptionsSheetTest::commandLineUsesSavedFlacPage() {
  TempDir dir, out, storeDir;
  RegistryStore store(storeDir.path());
  TestOggSpec spec;
  spec.channels = 2;
  spec.rate = 44100;
  spec.frames = 22050;
  const std::string source = dir.File("song.ogg");
  QVERIFY(WriteTestOgg(source, spec));

  ConvOptions options;
  options.LastOptionsPage = 4;
  const QString folder = QString::fromStdString(out.path());
  WhenModal([folder](QWidget* modal) {
    auto* sheet = qobject_cast<COptSheet*>(modal);
    const auto find = [sheet](const QString& id) {
      return sheet->GetPage(sheet->GetActiveIndex())->findChild<QWidget*>(id);
    };
    // Custom (3002) comes first, because rate and channels are disabled while Auto is on.
    Act(*sheet, find,
        "choose:1087:3002;choose:1088:22050;click:1090;choose:1092:24;choose:1091:8;tab:3;"
        "choose:1063:399;text:1047:" + folder + ";ok");
  });
  QVERIFY(OnOptions(nullptr, options, store));
  // The level leaves no trace in the STREAMINFO values read below, so it is checked in the store
  // instead.
  QCOMPARE(StoredValue(store, "FLACCompressionLevel"), QString("8"));

  const ProgramResult r =
      RunProgram(TARNWICK_CLI, {"--store", storeDir.path(), "--to", "flac", source});
  QVERIFY2(r.exitCode == 0, (r.out + r.err).c_str());
  WavFacts facts;
  QVERIFY2(ReadFlacFacts(out.File("song.flac"), facts), (r.out + r.err).c_str());
  // The source has two channels at 44100 Hz, so mono and 22050 Hz must both come from the saved
  // page.
  QCOMPARE(facts.channels, 1);
  QCOMPARE(facts.rate, 22050);
  QCOMPARE(facts.bits, 24);
}

// Makes pictures for people to look at and compares nothing. It is skipped unless the environment
// names a folder, so ordinary runs write no files.
void OptionsSheetTest::screenshots() {
  const QByteArray folder = qgetenv("TARNWICK_SCREENSHOT_DIR");
  if (folder.isEmpty()) QSKIP("set TARNWICK_SCREENSHOT_DIR to write the pictures");
  // Indexed by page number, so the names must stay in the order of the tabs.
  const char* names[] = {"options-mp3",    "options-ogg",  "options-wav",
                         "options-output", "options-flac", "options-opus"};
  for (int page = 0; page < 6; ++page) {
    // Auto is off and Amplify on for some pages, so that the pictures show controls enabled as
    // well as disabled.
    ConvOptions o = Options("AutoDestMP3EncodingParam=0,ID3TagOpt=0,AmplifyOGG=1,AmplifyOGGCoeff=150,"
                            "DestOutputFolderOpt=399,DestSpecifiedFolder=/home/me/Music/converted/,"
                            "AutoDestFLACEncodingParam=0,FLACBitsPerSample=24,AmplifyFLAC=1,"
                            "AutoDestOpusEncodingParam=0,OpusBitRate=160,OpusTagOpt=0");
    Sheet s(o, page);
    QVERIFY(s.sheet.grab().save(QString::fromLocal8Bit(folder) + "/" + names[page] + ".png"));
  }
}

QTEST_MAIN(OptionsSheetTest)
#include "options_sheet_test.moc"
