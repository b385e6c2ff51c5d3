/*
 * Builds the FLAC options page and moves values between its controls and its members. The
 * constructor creates and connects the controls; OnInitDialog later fills the lists and selects
 * rows from the members, so initial values must be set before it runs. ReadControls and
 * ShowMembers cover the radio buttons, check boxes and coefficient, while the lists are read
 * separately, on a rate choice and in OnApply. Preset, tag and volume handling is inherited from
 * COptFormatPage.
 */
#include "app/opt_flac_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/app_style.h"
#include "app/data_exchange.h"
#include "app/dialog_template.h"
#include "app/step_spin_ctrl.h"
#include "options/allowed_values.h"

namespace tarnwick::app {
namespace {

// Built from the WAV table, so a change to that table also changes the rates offered here.
const std::vector<int> kSampleRates(std::begin(kWavSampleRates), std::end(kWavSampleRates));

}  // namespace

COptFlacPage::COptFlacPage(QWidget* parent)
    : COptFormatPage(QStringLiteral("FLAC Options"), 368, 238, parent) {
  setObjectName(QStringLiteral("214"));
  m_nChannel = 0;
  m_autoCode = kAutoCode;
  // After the label and code come the rate, the second value and the channel button's id. The
  // second value is 0 in every row because FLAC has no bit rate to choose; Second() refers to a
  // dummy member for the same reason.
  m_presets = {
      {"Auto (rate and channels of the source)", kAutoCode, 0, 0, 0},
      {"44100 Hz, Stereo (CD quality)", 3011, 44100, 0, 0},
      {"48000 Hz, Stereo (video and studio)", 3012, 48000, 0, 0},
      {"96000 Hz, Stereo (high resolution, large size)", 3013, 96000, 0, 0},
      {"Custom", kCustomCode, 0, 0, 0},
  };

  DialogTemplate t(this);
  t.GroupLabel("Encoding Parameters", 7, 7, 72, 8, 79, 11, 282);
  t.Icon(GroupPicture::Flac, 12, 21);
  t.Label("&Encoding Options:", 43, 26, 66, 8);
  m_presetList = t.DropList(1087, 111, 22, 246, 158);
  t.Label("Sample &Frequency:", 43, 45, 66, 8);
  m_rateList = t.DropList(1088, 111, 41, 82, 166);
  t.Label("Channels:", 43, 64, 66, 8);
  m_channels = new QButtonGroup(this);
  // The button ids are the channel numbers used by m_nChannel and the presets, so they must be
  // changed together.
  m_channels->addButton(t.Radio(1089, "&Stereo", 110, 63, 44, 10), 0);
  m_channels->addButton(t.Radio(1090, "&Mono", 162, 63, 43, 10), 1);
  t.Label("Compression &level:", 43, 83, 66, 8);
  m_levelList = t.DropList(1091, 111, 80, 82, 166);
  t.Label("&Bits:", 239, 83, 32, 8);
  m_bitsList = t.DropList(1092, 275, 80, 82, 100);
  m_verify = t.Check(1093, "&Verify each file while it is written", 43, 99, 200, 10);
  t.GroupLabel("ID3 tag", 7, 120, 28, 8, 38, 125, 323);
  t.Icon(GroupPicture::Tag, 12, 134);
  m_tagOpts = new QButtonGroup(this);
  m_tagOpts->addButton(t.Radio(1075, "Add &ID3 tag", 43, 136, 63, 10), TAG_ADD);
  m_tagOpts->addButton(t.Radio(1076, "&Keep ID3 tag", 119, 136, 63, 10), TAG_KEEP);
  m_tagOpts->addButton(t.Radio(1077, "&No ID3 tag", 195, 136, 63, 10), TAG_NONE);
  m_editTag = t.Button(1003, "Edit ID3 &tag", 43, 152, 69, 14);
  t.GroupLabel("Sound", 7, 176, 26, 8, 34, 181, 327);
  t.Icon(GroupPicture::Sound, 12, 192);
  m_amplify = t.Check(1094, "&Amplify / Reduce sound", 43, 192, 186, 10);
  t.Label("&Coefficient:", 67, 213, 51, 8);
  m_coeff = t.Edit(1095, 119, 209, 40, 14, true);
  m_spin = new CStepSpinCtrl(this);
  m_spin->setObjectName(QStringLiteral("1096"));
  m_spin->setGeometry(DluRect(147, 209, 11, 14));
  // With false here, the arrow steps reach the page through DeltaPos, connected below to
  // OnCoeffDeltaPos.
  m_spin->SetBuddy(m_coeff, false);
  t.Label("%", 163, 213, 11, 8);
  t.Label("< 100% - Reduce sound\n= 100% - No changes\n> 100% - Amplify sound", 176, 203, 127, 27);

  // activated, idClicked and clicked are sent for user actions, not for changes made by code, so
  // filling a list or selecting a row does not run these handlers.
  connect(m_presetList, &QComboBox::activated, this, [this] { OnEncodingOptionsChanged(); });
  connect(m_rateList, &QComboBox::activated, this, [this] { OnRateChange(); });
  connect(m_channels, &QButtonGroup::idClicked, this, [this] { OnChannelCustomOnChange(); });
  connect(m_tagOpts, &QButtonGroup::idClicked, this, [this] { OnTagOption(); });
  connect(m_editTag, &QPushButton::clicked, this, [this] { EditTag(); });
  connect(m_amplify, &QCheckBox::clicked, this, [this] { OnAmplify(); });
  connect(m_spin, &CStepSpinCtrl::DeltaPos, this, [this](int delta) { OnCoeffDeltaPos(delta); });
}

bool COptFlacPage::ReadControls() {
  m_nChannel = ReadRadio(m_channels);
  // A coefficient that cannot be read ends the function after the channel was taken; the tag,
  // amplify and verify members keep their earlier values.
  if (!ReadInt(m_coeff, m_nCoeff)) return false;
  m_nId3Opt = ReadRadio(m_tagOpts);
  m_bAmplify = ReadCheck(m_amplify);
  m_bVerify = ReadCheck(m_verify);
  return true;
}

void COptFlacPage::ShowMembers() {
  ShowRadio(m_channels, m_nChannel);
  ShowInt(m_coeff, m_nCoeff);
  ShowRadio(m_tagOpts, m_nId3Opt);
  ShowCheck(m_amplify, m_bAmplify);
  ShowCheck(m_verify, m_bVerify);
}

void COptFlacPage::OnInitDialog() {
  ShowMembers();
  ApplyFontsRule();
  FillPresets();
  FillNumbers(m_rateList, kSampleRates, "%1 Hz", m_nSampleRate);
  // The level is stored beside the text, so the notes can be reworded freely: level 0 reads "0
  // (fastest)" and level 5 "5 (default)", yet the values stay 0 and 5.
  for (int level = 0; level <= kMaxFlacCompressionLevel; ++level) {
    const char* note = level == 0 ? " (fastest)" : level == 5 ? " (default)"
                                 : level == kMaxFlacCompressionLevel ? " (smallest)" : "";
    AddRow(m_levelList, QString::number(level) + QString::fromLatin1(note), level);
  }
  // A level with no row, such as -1, shows as 5. The member itself changes only when OnApply reads
  // the list.
  if (!SelectByValue(m_levelList, m_nLevel)) SelectByValue(m_levelList, 5);
  for (int bits : kFlacBitsPerSample) {
    AddRow(m_bitsList, bits == 0 ? QStringLiteral("As source") : QStringLiteral("%1 bits").arg(bits),
           bits);
  }
  if (!SelectByValue(m_bitsList, m_nBits)) m_bitsList->setCurrentIndex(0);
  InitEnabledStates();
}

void COptFlacPage::OnRateChange() {
  if (m_rateList->currentIndex() < 0) return;
  const int rate = SelectedValue(m_rateList);
  // Choosing the current rate again keeps the preset. With 44100 set, picking 44100 does nothing,
  // while 48000 switches to Custom.
  if (rate == m_nSampleRate) return;
  SelectCustom();
  m_nSampleRate = rate;
}

bool COptFlacPage::OnApply() {
  ReadControls();
  TakeLists();
  // Level and width have no handler of their own, so this is where a choice reaches the members,
  // before the base class's OnApply runs.
  m_nLevel = SelectedValue(m_levelList);
  m_nBits = SelectedValue(m_bitsList);
  return COptFormatPage::OnApply();
}

}  // namespace tarnwick::app
