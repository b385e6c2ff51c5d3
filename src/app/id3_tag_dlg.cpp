/*
 * Runs the tag dialog and carries values between the stored tag, the dialog's public members and
 * its controls. RunTagEditor loads the tag into the members, and the first show copies them into
 * the controls and fills the genre list. OK reads the controls back and closes the dialog if each
 * value passes; after that the members are written to the tag. Limits count characters while
 * typing and when reading, but the stored areas are cut by UTF-8 bytes.
 */
#include "app/id3_tag_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QValidator>
#include <algorithm>
#include <cstring>
#include <string>

#include "app/app_style.h"
#include "app/data_exchange.h"
#include "app/dialog_template.h"
#include "app/step_spin_ctrl.h"
#include "platform/text.h"
#include "tags/genres.h"
#include "engine/tag_rules.h"

namespace tarnwick::app {
namespace {

// Refuses typing that makes the text longer than `chars` characters,
// whatever their encoding; the stored tag holds that many of any script. A
// longer text already present is left to the reading of the controls,
// which refuses it.
class FieldValidator : public QValidator {
 public:
  FieldValidator(int chars, bool digitsOnly, QObject* parent)
      : QValidator(parent), m_chars(chars), m_digitsOnly(digitsOnly) {}

  State validate(QString& input, int&) const override {
    // isDigit() also accepts digits of other scripts, so the second test narrows the field to 0 to
    // 9. An empty text passes.
    if (m_digitsOnly && std::any_of(input.begin(), input.end(), [](QChar c) { return !c.isDigit() || c.unicode() > '9'; })) {
      return Invalid;
    }
    // Counting UCS-4 units makes a character outside the basic plane, two QChars long, count once.
    return input.toUcs4().size() > m_chars ? Invalid : Acceptable;
  }

 private:
  int m_chars;
  bool m_digitsOnly;
};

// Limits `edit` to `chars` characters; a refused key beeps.
void LimitText(QLineEdit* edit, int chars, bool digitsOnly = false) {
  // The edit is the validator's parent and deletes it; setValidator alone does not take ownership.
  edit->setValidator(new FieldValidator(chars, digitsOnly, edit));
  QObject::connect(edit, &QLineEdit::inputRejected, edit, [] { Beep(); });
}

// Copies `text` into a stored area, cut between characters to its size.
template <std::size_t N>
void PutArea(char (&area)[N], const QString& text) {
  // At most N - 1 bytes are copied over a zeroed area, so a terminating zero remains and nothing
  // of an older, longer text survives. In an area of 5, "aéé" (1+2+2 bytes) is cut to "aé", 3
  // bytes, rather than through the last letter.
  const QByteArray utf8 = text.toUtf8();
  const std::string_view cut = Utf8Prefix(std::string_view(utf8.constData(), utf8.size()), N - 1);
  std::memset(area, 0, N);
  std::memcpy(area, cut.data(), cut.size());
}

template <std::size_t N>
QString AreaText(const char (&area)[N]) {
  return QString::fromStdString(FieldText(area, N));
}

// Names sort alphabetically without regard to case.
bool SortsBefore(const QString& a, const QString& b) {
  return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

}  // namespace

// Builds the controls without values. Members may be set until the first show, when OnInitDialog
// copies them in.
CId3TagDlg::CId3TagDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Edit ID3 tag"));
  setObjectName(QStringLiteral("208"));
  setFixedSize(DluX(220), DluY(158));
  DialogTemplate t(this);
  t.Label("&Title:", 7, 9, 39, 8);
  m_nameAsFileName = t.Check(1034, "Name as file name (not include extension)", 48, 9, 165, 10);
  m_title = t.Edit(1015, 48, 23, 165, 14);
  t.Label("&Track #:", 7, 44, 39, 8);
  m_track = t.Edit(1021, 48, 41, 55, 14, true);
  m_trackSpin = new CStepSpinCtrl(this);
  m_trackSpin->setObjectName(QStringLiteral("1030"));
  m_trackSpin->setGeometry(DluRect(112, 41, 10, 14));
  m_trackSpin->SetBuddy(m_track, true);
  t.Label("&Artist:", 7, 62, 39, 8);
  m_artist = t.Edit(1019, 48, 59, 165, 14);
  t.Label("Albu&m:", 7, 81, 39, 8);
  m_album = t.Edit(1023, 48, 77, 165, 14);
  t.Label("&Year:", 7, 99, 39, 8);
  m_year = t.Edit(1027, 48, 95, 30, 14);
  t.Label("&Genre:", 87, 99, 26, 8);
  m_genreList = t.DropList(1032, 116, 97, 97, 200);
  t.Label("&Comment:", 7, 118, 39, 8);
  m_comment = t.Edit(1028, 48, 113, 165, 14);
  QPushButton* ok = t.Button(1, "OK", 105, 137, 50, 14);
  QPushButton* cancel = t.Button(2, "Cancel", 163, 137, 50, 14);
  ok->setDefault(true);
  ok->setAutoDefault(true);

  LimitText(m_year, kYearChars, true);
  for (QLineEdit* e : {m_title, m_comment, m_artist, m_album}) LimitText(e, kTextChars);
  connect(m_nameAsFileName, &QCheckBox::clicked, this, [this] { OnNameAsFileName(); });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CId3TagDlg::showEvent(QShowEvent* event) {
  OnInitDialog();
  QDialog::showEvent(event);
}

void CId3TagDlg::OnInitDialog() {
  // showEvent comes with each show; a second run would add the genres again and overwrite what the
  // user typed.
  if (m_initialised) return;
  m_initialised = true;
  ShowMembers();
  m_font = DialogFont();
  ApplyFont(this, m_font);
  int selected = -1;
  // Each name is inserted before the first row that sorts after it, with its genre number as item
  // data, since rows and numbers differ. Were genres 0, 1 and 2 named C, A and B, the rows A, B, C
  // would carry 1, 2, 0.
  for (int genre = 0; genre < kGenreCount; ++genre) {
    const QString name = QString::fromLatin1(kGenreNames[genre]);
    int row = 0;
    while (row < m_genreList->count() && !SortsBefore(name, m_genreList->itemText(row))) ++row;
    m_genreList->insertItem(row, name, genre);
    // The genre number is kept, not the row, because later insertions can move the row. findData
    // turns it into a row once the list is complete; a number outside the list, such as 255,
    // selects nothing.
    if (genre == m_nGenre) selected = genre;
  }
  m_genreList->setCurrentIndex(selected < 0 ? -1 : m_genreList->findData(selected));
  if (m_bNameAsFileName) m_title->setEnabled(false);
  // Keep this range the same as the one ReadControls checks.
  m_trackSpin->SetRange32(0, 255);
  m_trackSpin->SetStep(1);
  // The desktop's font may need more room than the template gives.
  FitTextsGrowing(this);
}

// A text of exactly `maxChars` passes. A refused one leaves `value` unchanged.
bool CId3TagDlg::ReadText(QLineEdit* edit, QString& value, int maxChars) {
  const QString text = edit->text();
  if (text.toUcs4().size() > maxChars) {
    RefuseControl(edit, MaxCharsMessage(maxChars));
    return false;
  }
  value = text;
  return true;
}

bool CId3TagDlg::ReadControls() {
  // Reading stops at the first refused text, so one control is reported at a time. Members read
  // before it already hold their new values; the tag is not affected, as it is written only after
  // the dialog is accepted.
  if (!ReadText(m_year, m_strYear, kYearChars) || !ReadText(m_title, m_strTitle, kTextChars) ||
      !ReadText(m_comment, m_strComment, kTextChars) ||
      !ReadText(m_artist, m_strArtist, kTextChars) || !ReadText(m_album, m_strAlbum, kTextChars)) {
    return false;
  }
  m_bNameAsFileName = ReadCheck(m_nameAsFileName);
  return ReadIntInRange(m_track, m_nTrack, 0, 255);
}

void CId3TagDlg::ShowMembers() {
  m_year->setText(m_strYear);
  m_title->setText(m_strTitle);
  m_comment->setText(m_strComment);
  m_artist->setText(m_strArtist);
  m_album->setText(m_strAlbum);
  ShowCheck(m_nameAsFileName, m_bNameAsFileName);
  ShowInt(m_track, m_nTrack);
}

void CId3TagDlg::OnNameAsFileName() {
  ReadControls();
  m_title->setEnabled(!m_bNameAsFileName);
}

void CId3TagDlg::OnOK() {
  // No selection is stored as 255, so a tag whose genre is not in the list and was 255 keeps it.
  // The genre is taken even if ReadControls then refuses a value and the dialog stays open.
  m_nGenre = m_genreList->currentIndex() < 0 ? 255 : (SelectedValue(m_genreList) & 0xFF);
  if (ReadControls()) accept();
}

void LoadTagIntoEditor(const TagFields& tag, CId3TagDlg& dlg) {
  dlg.m_bNameAsFileName = tag.nameAsFileName;
  dlg.m_strTitle = AreaText(tag.title);
  dlg.m_strArtist = AreaText(tag.artist);
  dlg.m_strAlbum = AreaText(tag.album);
  dlg.m_strYear = AreaText(tag.year);
  dlg.m_strComment = AreaText(tag.comment);
  dlg.m_nGenre = tag.genre;
  // Without a track the member keeps its initial 0, which StoreEditorIntoTag turns back into "no
  // track".
  if (tag.hasTrack) dlg.m_nTrack = tag.track;
}

void StoreEditorIntoTag(const CId3TagDlg& dlg, TagFields& tag) {
  tag.nameAsFileName = dlg.m_bNameAsFileName;
  tag.track = dlg.m_nTrack;
  // Track 0 means none, so 1 to 255 are the numbers that set the flag.
  tag.hasTrack = dlg.m_nTrack > 0 ? 1 : 0;
  tag.genre = dlg.m_nGenre;
  PutArea(tag.title, dlg.m_strTitle);
  PutArea(tag.artist, dlg.m_strArtist);
  PutArea(tag.album, dlg.m_strAlbum);
  PutArea(tag.comment, dlg.m_strComment);
  PutArea(tag.year, dlg.m_strYear);
}

bool RunTagEditor(QWidget* parent, TagFields& tag) {
  CId3TagDlg dlg(parent);
  LoadTagIntoEditor(tag, dlg);
  // Returning before the store is what leaves `tag` untouched on Cancel.
  if (dlg.exec() != QDialog::Accepted) return false;
  StoreEditorIntoTag(dlg, tag);
  return true;
}

}  // namespace tarnwick::app
