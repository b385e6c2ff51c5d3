// "Edit ID3 tag": edits the tag the converter writes into new files when a
// page's tag choice is Add ID3 tag. A text takes 30 characters whatever
// their encoding (the year 4 digits), all of which the stored tag keeps: an
// ID3v1 record gets what ISO-8859-1 holds of them, an ID3v2 tag and Vorbis
// comments the whole text. Typing past a limit beeps.
#pragma once

#include <QDialog>
#include <QFont>
#include <QString>

#include "tags/tag_fields.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace tarnwick::app {

class CStepSpinCtrl;

class CId3TagDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CId3TagDlg(QWidget* parent = nullptr);

  QString m_strYear;
  QString m_strTitle;
  QString m_strComment;
  QString m_strArtist;
  QString m_strAlbum;
  int m_bNameAsFileName = 0;
  int m_nTrack = 0;
  int m_nGenre = 0;
  QFont m_font;

  // Fills the controls; runs once, before the dialog is first shown.
  void OnInitDialog();
  bool ReadControls();
  void ShowMembers();
  // Takes the genre, reads the controls and closes with OK when they are valid.
  void OnOK();

  static constexpr int kTextChars = static_cast<int>(TagFields::kTextChars);
  static constexpr int kYearChars = 4;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnNameAsFileName();
  bool ReadText(QLineEdit* edit, QString& value, int maxChars);

  CStepSpinCtrl* m_trackSpin = nullptr;
  QComboBox* m_genreList = nullptr;
  QLineEdit* m_year = nullptr;
  QLineEdit* m_title = nullptr;
  QLineEdit* m_comment = nullptr;
  QLineEdit* m_artist = nullptr;
  QLineEdit* m_album = nullptr;
  QCheckBox* m_nameAsFileName = nullptr;
  QLineEdit* m_track = nullptr;
  bool m_initialised = false;
};

// Fills the editor from `tag`, and writes an editor that ended with OK back.
void LoadTagIntoEditor(const TagFields& tag, CId3TagDlg& dlg);
void StoreEditorIntoTag(const CId3TagDlg& dlg, TagFields& tag);

// EditTag: runs the editor on `tag`; `tag` changes only when it ends with OK.
bool RunTagEditor(QWidget* parent, TagFields& tag);

}  // namespace tarnwick::app
