// The "Output Options" page: where targets go, what happens when a target
// exists, how targets are named from their tags, and how a batch converts
// (files at once, which pairs, surround sources, loudness). It takes its list choices when it is left (OnKillActive).
#pragma once

#include <functional>
#include <optional>

#include "app/opt_page.h"

class QCheckBox;
class QLabel;
class QSpinBox;

namespace tarnwick::app {

// Asks for a folder: the chosen folder, or nothing when the user cancels.
using FolderChooser = std::function<std::optional<QString>(QWidget* parent, const QString& title,
                                                           const QString& startFolder)>;
// Tests install a chooser instead of the desktop's folder dialog; an empty
// function restores the dialog.
void SetFolderChooser(FolderChooser chooser);

class COptOutputPage : public COptPage {
  Q_OBJECT

 public:
  explicit COptOutputPage(QWidget* parent = nullptr);

  QString m_strFolder;
  int m_bCreateDirs = 0;
  int m_bBrowseOutput = 0;
  int m_nDestOpt = DEST_SAME_AS_SOURCE;
  int m_nTargetExists = TARGET_AUTO_RENAME;
  int m_nSimultaneous = 0;  // 0: one per processor core
  int m_bConvertAllPairs = 1;
  int m_bMixSurroundDown = 1;
  QString m_strNamePattern;  // OutputNamePattern
  int m_nLoudness = 0;         // Loudness: off, tags, normalise
  int m_nLoudnessTarget = -18; // LUFS
  int m_bLoudnessAlbum = 0;

  bool ReadControls() override;
  void ShowMembers() override;
  bool OnKillActive() override;

  // A chosen folder is taken when its text is shorter than this many bytes,
  // the longest text the options store keeps.
  static int MaxFolderBytes();

 protected:
  void OnInitDialog() override;

 private:
  void OnOutputFolderChanged();
  void OnBrowse();
  // The folder edit, Browse, Create folders and its example.
  void EnableFolderControls(bool on);
  // The naming pattern's example, from the pattern as typed.
  void ShowNameExample();
  // The normalising controls only while Normalise is chosen.
  void EnableLoudnessControls();

  QComboBox* m_targetExistsList = nullptr;
  QComboBox* m_destList = nullptr;
  QLineEdit* m_folder = nullptr;
  QPushButton* m_browse = nullptr;
  QCheckBox* m_createDirs = nullptr;
  QLabel* m_example = nullptr;
  QCheckBox* m_browseOutput = nullptr;
  QSpinBox* m_simultaneous = nullptr;
  QCheckBox* m_convertAllPairs = nullptr;
  QCheckBox* m_mixSurroundDown = nullptr;
  QComboBox* m_loudnessList = nullptr;
  QComboBox* m_loudnessTargetList = nullptr;
  QCheckBox* m_loudnessAlbum = nullptr;
  QLineEdit* m_namePattern = nullptr;
  QLabel* m_nameExample = nullptr;
};

// What the naming pattern `pattern` makes of a sample tag, for the Output
// page's example: "For example: Ada Lark/Night Roads/03 - First Light.ogg".
QString NamePatternExample(const QString& pattern);

}  // namespace tarnwick::app
