// The desktop program and its options file: the file of earlier versions
// taken over at start, the first-start marker, and Add Folder changing only
// its own line of a file the user wrote.
#include <QtTest>
#include <filesystem>
#include <string>

#include "app/file_chooser.h"
#include "app/main_dlg.h"
#include "options/options_store.h"
#include "support/temp_dir.h"

using namespace tarnwick;
using namespace tarnwick::app;

namespace {

// Answers OnAddFolder with a folder the test sets beforehand, so no dialog opens. An empty
// `folder` would be handed back as an empty string.
class OneFolderChooser : public IFileChooser {
 public:
  QList<QUrl> ChooseFiles(QWidget*, const QStringList&, const QUrl&) override { return {}; }
  QString ChooseFolder(QWidget*, const QString&, const QString&) override { return folder; }
  QString folder;
};

}  // namespace

class OptionsFileTest : public QObject {
  Q_OBJECT

 private slots:
  void oldFileIsTakenOverWhenTheWindowStarts();
  void firstStartMarkerLivesInTheFile();
  void addFolderChangesOnlyItsLine();
};

void OptionsFileTest::oldFileIsTakenOverWhenTheWindowStarts() {
  test::TempDir dir;
  RegistryStore store(dir.path());
  // The dword values are hexadecimal: 000000c0 is 12 * 16 = 192, the bit rate expected below.
  const std::string old =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\r\n"
      "\"Folder\"=\"/home/me/Music/\"\r\n"
      "\"MP3BitRate\"=dword:000000c0\r\n"
      "\"FirstRun\"=dword:00000000\r\n";
  QVERIFY(test::WriteFileBytes(store.LegacyFilePath(), old));

  // The constructor does the taking over, so the old file has to be on disk before this line.
  CMainDlg dlg(store);
  QCOMPARE(dlg.Options().MP3BitRate, 192);
  QCOMPARE(dlg.Options().Folder, std::string("/home/me/Music/"));
  const std::string file = test::ReadFileBytes(store.FilePath());
  // The leading line break makes sure [Options] starts a line. The three settings must follow in
  // this order, with numbers now decimal.
  QVERIFY2(file.find("\n[Options]\nFolder=/home/me/Music/\nMP3BitRate=192\nFirstRun=0\n") !=
               std::string::npos,
           file.c_str());
  QCOMPARE(test::ReadFileBytes(store.LegacyBackupPath()), old);
  QVERIFY(!std::filesystem::exists(store.LegacyFilePath()));

  int helpOpened = 0;
  dlg.Hooks().openHelp = [&helpOpened] { ++helpOpened; };
  dlg.CheckFirstRunAndHelp();
  QCOMPARE(helpOpened, 0);  // the old marker came along
}

void OptionsFileTest::firstStartMarkerLivesInTheFile() {
  test::TempDir dir;
  RegistryStore store(dir.path());
  // Each pass builds a new dialog on the same store, so only the file can carry the marker from
  // the first start to the second.
  for (int start = 0; start < 2; ++start) {
    CMainDlg dlg(store);
    int helpOpened = 0;
    dlg.Hooks().openHelp = [&helpOpened] { ++helpOpened; };
    dlg.CheckFirstRunAndHelp();
    QCOMPARE(helpOpened, start == 0 ? 1 : 0);
  }
  QVERIFY(test::ReadFileBytes(store.FilePath()).find("\n[Options]\nFirstRun=0\n") !=
          std::string::npos);
}

void OptionsFileTest::addFolderChangesOnlyItsLine() {
  test::TempDir dir;
  // The store gets its own subfolder, apart from the music folder that is added.
  RegistryStore store(dir.File("store"));
  const std::string music = dir.File("music");
  std::filesystem::create_directories(music);
  const std::string written =
      "; my settings\n"
      "[Options]\n"
      "MP3BitRate=320 ; louder\n"
      "Folder=/old/\n"
      "TargetExistsOpt=22\n";
  std::filesystem::create_directories(store.Folder());
  QVERIFY(test::WriteFileBytes(store.FilePath(), written));

  CMainDlg dlg(store);
  QCOMPARE(dlg.Options().TargetExistsOpt, 22);
  // "320 ; louder" is not taken as 320 with a remark; the option falls back to its default of 128.
  QCOMPARE(dlg.Options().MP3BitRate, 128);  // the damaged line is skipped
  OneFolderChooser chooser;
  chooser.folder = QString::fromStdString(music);
  dlg.SetFileChooser(&chooser);
  dlg.OnAddFolder();
  // A byte comparison of the whole file: the remark, the damaged line and the order stay, and the
  // new folder gains a closing slash.
  QCOMPARE(test::ReadFileBytes(store.FilePath()),
           "; my settings\n"
           "[Options]\n"
           "MP3BitRate=320 ; louder\n"
           "Folder=" + music + "/\n"
           "TargetExistsOpt=22\n");
}

// Supplies main() with an application object. The .moc include below is needed because the
// Q_OBJECT class stands in a .cpp file.
QTEST_MAIN(OptionsFileTest)
#include "options_file_test.moc"
