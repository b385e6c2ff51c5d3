// A page of the options sheet, and the common part of the format pages
// (Encoding Options presets, two parameter lists, channel radios, the tag
// choice and Amplify / Reduce sound with its coefficient).
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <vector>

#include "options/conv_options.h"
#include "tags/tag_fields.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace tarnwick::app {

class CStepSpinCtrl;

class COptPage : public QWidget {
  Q_OBJECT

 public:
  // `dluWidth` x `dluHeight`: the page's template size in dialog units.
  COptPage(const QString& caption, int dluWidth, int dluHeight, QWidget* parent = nullptr);

  // The tab caption.
  const QString& Caption() const { return m_caption; }
  // True once the page has been shown (OnInitDialog has run).
  bool Initialised() const { return m_initialised; }
  // Runs OnInitDialog the first time the page is shown.
  void EnsureInitialised();

  // When the page is left and on OK while it shows; false keeps the page.
  virtual bool OnKillActive() { return ReadControls(); }
  // On OK, for every page that has been shown.
  virtual bool OnApply() { return true; }

  // Reading the controls (false after a refusal) and showing the members.
  virtual bool ReadControls() = 0;
  virtual void ShowMembers() = 0;

  QFont m_font;

 protected:
  virtual void OnInitDialog() { ShowMembers(); }
  // The font of the sheet's pages on the page and each control.
  void ApplyFontsRule();

 private:
  QString m_caption;
  bool m_initialised = false;
};

class COptFormatPage : public COptPage {
  Q_OBJECT

 public:
  using COptPage::COptPage;

  int m_nChannel = 0;
  int m_nCoeff = 100;
  int m_bAmplify = 0;
  int m_bAuto = 1;
  int m_nSampleRate = 44100;
  int m_nCustomRow = -1;
  // The tag choice and the tag written with TAG_ADD (MP3 and Ogg pages).
  int m_nId3Opt = TAG_KEEP;
  TagFields m_tag = TagFields::Default();

  // The coefficient is checked only while Amplify is ticked.
  bool OnKillActive() override;

  static constexpr int kMinCoeff = 10;
  static constexpr int kMaxCoeff = 3000;

 protected:
  // One row of the Encoding Options list. Auto and Custom have no values.
  struct Preset {
    const char* text;
    int code;
    int sampleRate;
    int second;  // bit rate in kbps, or bits per sample
    int channel;
  };

  // The member the second list edits (m_nBitRate or m_nBits). A page may
  // have no rate list or no second list (null): its presets leave that
  // value alone.
  virtual int& Second() = 0;

  // Fills the Encoding Options list: Auto with m_bAuto, a preset whose three
  // values match, else Custom.
  void FillPresets();
  // Fills a list of numbers with `format` ("%1 Hz"); selects `selected` or
  // the first row.
  static void FillNumbers(QComboBox* list, const std::vector<int>& values, const char* format,
                          int selected);
  // The manual lists and the channel radios; a page whose manual values
  // include more controls enables those too.
  virtual void EnableManual(bool on);
  bool ManualEnabled() const;
  void SelectCustom();
  bool CustomSelected() const;
  // Auto disables the manual controls; a preset sets its values.
  void OnEncodingOptionsChanged();
  // Takes Auto and the two lists' values, as OnApply does.
  void TakeLists();
  // Tag choice clicked: Edit ID3 tag only with Add ID3 tag.
  // Channel radio clicked: Custom when the channel changed.
  void OnChannelCustomOnChange();
  void OnTagOption();
  void EditTag();
  void OnAmplify();
  // The page's own arrows: ten percent per click within 10..3000.
  void OnCoeffDeltaPos(int delta);
  // After the fonts rule and the lists: the enabled states of OnInitDialog.
  void InitEnabledStates();

  std::vector<Preset> m_presets;
  int m_autoCode = 0;
  QComboBox* m_presetList = nullptr;
  QComboBox* m_rateList = nullptr;
  QComboBox* m_secondList = nullptr;
  QButtonGroup* m_channels = nullptr;
  QButtonGroup* m_tagOpts = nullptr;
  QPushButton* m_editTag = nullptr;
  QCheckBox* m_amplify = nullptr;
  QLineEdit* m_coeff = nullptr;
  CStepSpinCtrl* m_spin = nullptr;
};

}  // namespace tarnwick::app
