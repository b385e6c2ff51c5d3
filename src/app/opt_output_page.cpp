/*
 * Sets where converted files go, how they are named and how a batch runs, and shows a live example
 * of the naming pattern. Plain controls are copied by ReadControls and ShowMembers, but the drop
 * lists stand apart: OnInitDialog fills and selects them, and OnKillActive reads them back.
 * Choices in the folder and loudness lists enable or disable the controls that depend on them.
 * Browse asks for a folder through a replaceable function shared by the whole process, with the
 * desktop dialog as the default.
 */
#include "app/opt_output_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <utility>

#include "app/app_style.h"
#include "app/data_exchange.h"
#include "app/dialog_template.h"
#include "engine/name_pattern.h"
#include "options/allowed_values.h"
#include "options/options_store.h"
#include "tags/tag_set.h"

namespace tarnwick::app {
namespace {

// One function object for the whole process, created empty at first use; while it is empty
// OnBrowse uses DesktopFolderDialog.
FolderChooser& Chooser() {
  static FolderChooser chooser;
  return chooser;
}

std::optional<QString> DesktopFolderDialog(QWidget* parent, const QString& title,
                                           const QString& start) {
  const QString folder = QFileDialog::getExistingDirectory(parent, title, start);
  // Qt returns an empty string when the dialog is cancelled; this turns it into "nothing chosen",
  // as FolderChooser promises.
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

}  // namespace

void SetFolderChooser(FolderChooser chooser) { Chooser() = std::move(chooser); }

QString NamePatternExample(const QString& pattern) {
  const NamePattern parsed(pattern.toStdString());
  if (parsed.Empty()) return QStringLiteral("Empty: a new file takes its source's name.");
  TagSet sample;
  for (const auto& [key, value] :
       {std::pair<const char*, const char*>{"ARTIST", "Ada Lark"}, {"ALBUM", "Night Roads"},
        {"TITLE", "First Light"}, {"TRACKNUMBER", "3"}, {"DISCNUMBER", "1"}, {"DATE", "2004"},
        {"GENRE", "Jazz"}}) {
    sample.Add(key, value);
  }
  std::string path;
  // The slash goes in before each part but the first, so "Ada Lark", "Night Roads" and "03 - First
  // Light" become one relative path with no slash at either end.
  for (const std::string& part : parsed.Expand(sample, "test")) {
    if (!path.empty()) path += '/';
    path += part;
  }
  return QStringLiteral("For example: ") + QString::fromStdString(path) + QStringLiteral(".ogg");
}

int COptOutputPage::MaxFolderBytes() { return static_cast<int>(kStringValueLimit); }

COptOutputPage::COptOutputPage(QWidget* parent)
    : COptPage(QStringLiteral("Output Options"), 368, 278, parent) {
  setObjectName(QStringLiteral("211"));
  DialogTemplate t(this);
  t.GroupLabel("Output Folder", 7, 7, 50, 8, 56, 11, 305);
  t.Icon(GroupPicture::Folder, 12, 21);
  t.Label("&Output Folder:", 43, 25, 73, 8);
  m_destList = t.DropList(1063, 117, 22, 238, 81);
  t.Label("&Specific Folder:", 43, 43, 73, 8);
  m_folder = t.Edit(1047, 117, 41, 194, 14);
  m_browse = t.Button(1048, "&Browse", 314, 41, 41, 14);
  m_createDirs = t.Check(1025, "&Create folders according to path of source file", 117, 64, 234, 10);
  m_example = t.Label(
      "For example:\nOriginal file is \"/home/ann/Music/pop/test.ogg\" and output folder is "
      "\"/data/Output\". If the option is checked, the output folder will be "
      "\"/data/Output/home/ann/Music/pop\".",
      129, 77, 224, 38, 1068);
  m_browseOutput = t.Check(1072, "&Browse output folder while conversion is complete", 43, 119, 308, 10);
  t.Label("When target file exists ", 43, 143, 76, 8);
  m_targetExistsList = t.DropList(1031, 122, 141, 233, 98);
  t.GroupLabel("Conversion", 7, 163, 40, 8, 48, 167, 313);
  t.Label("Simultaneous con&versions:", 43, 180, 100, 8);
  m_simultaneous = t.Spin(1078, 145, 178, 120, 14, 0, kMaxSimultaneousConversions);
  // Qt shows this text in place of the number when the box stands at its minimum, here 0, which is
  // the value m_nSimultaneous uses for one per core.
  m_simultaneous->setSpecialValueText(QStringLiteral("One per processor core"));
  m_convertAllPairs = t.Check(1079, "Convert between &WAV and MP3", 43, 197, 140, 10);
  m_mixSurroundDown = t.Check(1080, "&Mix surround sources down to stereo", 187, 197, 168, 10);
  t.Label("&Loudness:", 43, 213, 40, 8);
  m_loudnessList = t.DropList(1085, 85, 211, 108, 60);
  m_loudnessTargetList = t.DropList(1086, 197, 211, 58, 70);
  m_loudnessAlbum = t.Check(1087, "One gain per alb&um", 261, 212, 94, 10);
  t.GroupLabel("File Name", 7, 228, 38, 8, 46, 232, 315);
  t.Label("&Name pattern:", 43, 245, 73, 8);
  m_namePattern = t.Edit(1083, 117, 243, 238, 14);
  m_namePattern->setPlaceholderText(QStringLiteral("<artist>/<album>/<track> - <title>"));
  m_nameExample = t.Label(QString(), 117, 260, 238, 16, 1084);

  connect(m_destList, &QComboBox::activated, this, [this] { OnOutputFolderChanged(); });
  connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  // textChanged also fires when setText changes the text, so the example follows both typing and
  // ShowMembers.
  connect(m_namePattern, &QLineEdit::textChanged, this, [this] { ShowNameExample(); });
  connect(m_loudnessList, &QComboBox::activated, this, [this] { EnableLoudnessControls(); });
}

void COptOutputPage::ShowNameExample() {
  m_nameExample->setText(NamePatternExample(m_namePattern->text()));
}

// Leaves the drop lists out, so callers such as OnBrowse can refresh the members without touching
// m_nDestOpt or the other list choices.
bool COptOutputPage::ReadControls() {
  m_strFolder = m_folder->text();
  m_bCreateDirs = ReadCheck(m_createDirs);
  m_bBrowseOutput = ReadCheck(m_browseOutput);
  m_nSimultaneous = ReadSpin(m_simultaneous);
  m_bConvertAllPairs = ReadCheck(m_convertAllPairs);
  m_bMixSurroundDown = ReadCheck(m_mixSurroundDown);
  m_strNamePattern = m_namePattern->text();
  m_bLoudnessAlbum = ReadCheck(m_loudnessAlbum);
  return true;
}

void COptOutputPage::ShowMembers() {
  m_folder->setText(m_strFolder);
  ShowCheck(m_createDirs, m_bCreateDirs);
  ShowCheck(m_browseOutput, m_bBrowseOutput);
  ShowSpin(m_simultaneous, m_nSimultaneous);
  ShowCheck(m_convertAllPairs, m_bConvertAllPairs);
  ShowCheck(m_mixSurroundDown, m_bMixSurroundDown);
  m_namePattern->setText(m_strNamePattern);
  // Needed besides the signal: setting a text equal to the present one emits nothing, so an empty
  // pattern on a new page would leave the example label blank.
  ShowNameExample();
  ShowCheck(m_loudnessAlbum, m_bLoudnessAlbum);
}

void COptOutputPage::EnableLoudnessControls() {
  // Reads the list itself, so the rows must be filled and one selected before the first call.
  const bool normalise = SelectedValue(m_loudnessList) == kLoudnessNormalise;
  m_loudnessTargetList->setEnabled(normalise);
  m_loudnessAlbum->setEnabled(normalise);
}

void COptOutputPage::OnInitDialog() {
  ShowMembers();
  ApplyFontsRule();
  AddRow(m_destList, QStringLiteral("Same as source file"), DEST_SAME_AS_SOURCE);
  AddRow(m_destList, QStringLiteral("Specify output folder"), DEST_SPECIFIED_FOLDER);
  // A stored value that matches no row falls back to the first one, and the member is changed with
  // it so that list and member agree. The lists below do the same.
  if (!SelectByValue(m_destList, m_nDestOpt)) {
    m_destList->setCurrentIndex(0);
    m_nDestOpt = DEST_SAME_AS_SOURCE;
  }
  // The controls start enabled, so only the disabling case needs work here.
  if (m_nDestOpt != DEST_SPECIFIED_FOLDER) EnableFolderControls(false);
  AddRow(m_targetExistsList, QStringLiteral("Auto rename (add number at end of file name)"),
         TARGET_AUTO_RENAME);
  AddRow(m_targetExistsList, QStringLiteral("Overwrite"), TARGET_OVERWRITE);
  AddRow(m_targetExistsList, QStringLiteral("Skip (not convert)"), TARGET_SKIP);
  if (!SelectByValue(m_targetExistsList, m_nTargetExists)) {
    m_targetExistsList->setCurrentIndex(0);
    m_nTargetExists = TARGET_AUTO_RENAME;
  }
  AddRow(m_loudnessList, QStringLiteral("Off"), kLoudnessOff);
  AddRow(m_loudnessList, QStringLiteral("Write ReplayGain tags"), kLoudnessTags);
  AddRow(m_loudnessList, QStringLiteral("Normalise to"), kLoudnessNormalise);
  if (!SelectByValue(m_loudnessList, m_nLoudness)) {
    m_loudnessList->setCurrentIndex(0);
    m_nLoudness = kLoudnessOff;
  }
  // The number is both text and value: -18 gives the row "-18 LUFS" carrying -18.
  for (const std::int32_t lufs : kLoudnessTargets)
    AddRow(m_loudnessTargetList, QString::number(lufs) + QStringLiteral(" LUFS"), lufs);
  // Falls back by value, not to the first row, to the same -18 the member starts with.
  if (!SelectByValue(m_loudnessTargetList, m_nLoudnessTarget)) {
    SelectByValue(m_loudnessTargetList, -18);
    m_nLoudnessTarget = -18;
  }
  EnableLoudnessControls();
}

void COptOutputPage::EnableFolderControls(bool on) {
  // The casts give the braced list a single element type, without which the loop would not
  // compile.
  for (QWidget* w : {static_cast<QWidget*>(m_folder), static_cast<QWidget*>(m_browse),
                     static_cast<QWidget*>(m_createDirs), static_cast<QWidget*>(m_example)}) {
    w->setEnabled(on);
  }
}

void COptOutputPage::OnOutputFolderChanged() {
  if (m_destList->currentIndex() < 0) return;
  EnableFolderControls(SelectedValue(m_destList) == DEST_SPECIFIED_FOLDER);
}

// Reads the controls first so that the dialog starts from the folder as typed, and so that
// ShowMembers at the end does not undo other edits not yet taken.
void COptOutputPage::OnBrowse() {
  ReadControls();
  // Trailing slashes are cut for the start folder, so "/data/Output//" becomes "/data/Output"; the
  // size test keeps the root "/" whole.
  QString start = m_strFolder;
  while (start.size() > 1 && start.endsWith(QLatin1Char('/'))) start.chop(1);
  const QString title = QStringLiteral("Please choose an output folder:");
  const std::optional<QString> chosen =
      Chooser() ? Chooser()(this, title, start) : DesktopFolderDialog(this, title, start);
  if (!chosen || chosen->isEmpty()) return;
  QString folder = *chosen;
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  // Measured after the slash is added and in UTF-8 bytes, the form in which the folder is copied
  // to the options: "é" counts as two. A path that reaches the limit leaves the previous folder in
  // place.
  if (folder.toUtf8().size() >= MaxFolderBytes()) return;
  m_strFolder = folder;
  ShowMembers();
}

bool COptOutputPage::OnKillActive() {
  ReadControls();
  m_nDestOpt = SelectedValue(m_destList);
  // An empty folder matters only when it would be used. On refusal the lists below are not taken,
  // and the page stays open.
  if (m_nDestOpt == DEST_SPECIFIED_FOLDER && m_strFolder.isEmpty()) {
    RefuseControl(m_folder, QStringLiteral("Please choose an output folder."));
    return false;
  }
  m_nTargetExists = SelectedValue(m_targetExistsList);
  m_nLoudness = SelectedValue(m_loudnessList);
  m_nLoudnessTarget = SelectedValue(m_loudnessTargetList);
  return COptPage::OnKillActive();
}

}  // namespace tarnwick::app
