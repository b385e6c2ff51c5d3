/*
 * Lays out the WAV page and moves values between its controls and its members. The constructor
 * creates the controls, fills the preset table and connects the signals; OnInitDialog later shows
 * the members and fills the lists. The channel, the coefficient and the check box travel through
 * ReadControls and ShowMembers, whereas a pick in the rate or bits list goes through OnPlainChange
 * and is stored at once.
 */
#include "app/opt_wav_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "app/app_style.h"
#include "app/data_exchange.h"
#include "app/dialog_template.h"
#include "app/step_spin_ctrl.h"
#include "options/allowed_values.h"

namespace tarnwick::app {
namespace {

const std::vector<int> kSampleRates(std::begin(kWavSampleRates), std::end(kWavSampleRates));
const std::vector<int> kBits(std::begin(kWavBitsPerSample), std::end(kWavBitsPerSample));

}  // namespace

COptWavPage::COptWavPage(QWidget* parent)
    : COptFormatPage(QStringLiteral("WAV Options"), 368, 194, parent) {
  setObjectName(QStringLiteral("210"));
  // Starts on Stereo: 1 is the id that button gets in the group below.
  m_nChannel = 1;
  m_autoCode = kAutoCode;
  // Each row holds the text, the code, the sample rate, the bits and the channel id, so code 921
  // stands for 22050 Hz, 16 bits, stereo. Auto and Custom name no format of their own and carry
  // zeros.
  m_presets = {
      {"Auto", kAutoCode, 0, 0, 0},
      {"11025 Hz, 8 bits, Mono (low quality, smaller file size)", 665, 11025, 8, 0},
      {"22050 Hz, 16 bits, Stereo (OK quality, small size)", 921, 22050, 16, 1},
      {"32000 Hz, 16 bits, Stereo (medium quality, normal size)", 1177, 32000, 16, 1},
      {"44100Hz, 16 bits, Stereo (high quality, large size)", 1433, 44100, 16, 1},
      {"Custom", kCustomCode, 0, 0, 0},
  };

  DialogTemplate t(this);
  t.GroupLabel("Encoding Parameters", 7, 7, 72, 8, 80, 11, 281);
  t.Icon(GroupPicture::Wav, 12, 21);
  t.Label("&Encoding Options:", 43, 25, 73, 8);
  m_presetList = t.DropList(1058, 117, 22, 238, 158);
  t.Label("Sample &Frequency:", 43, 43, 73, 8);
  m_rateList = t.DropList(1052, 117, 40, 77, 166);
  t.Label("&Bits:", 254, 43, 21, 8);
  m_secondList = t.DropList(1051, 278, 40, 77, 165);
  t.Label("Channels:", 43, 60, 73, 8);
  // "Mono" is the group's first button although "Stereo" is drawn left of it.
  m_channels = new QButtonGroup(this);
  // The ids must stay equal to the channel numbers in the presets' last column, whatever order the
  // buttons are created or drawn in.
  m_channels->addButton(t.Radio(1064, "&Mono", 168, 60, 43, 10), 0);
  m_channels->addButton(t.Radio(1065, "&Stereo", 117, 60, 43, 10), 1);
  t.GroupLabel("Sound", 7, 81, 25, 8, 35, 85, 326);
  t.Icon(GroupPicture::Sound, 12, 98);
  m_amplify = t.Check(1037, "&Amplify / Reduce sound", 43, 97, 186, 10);
  t.Label("&Coefficient:", 67, 120, 51, 8);
  m_coeff = t.Edit(1014, 119, 116, 40, 14, true);
  m_spin = new CStepSpinCtrl(this);
  m_spin->setObjectName(QStringLiteral("1018"));
  m_spin->setGeometry(DluRect(147, 132, 11, 14));
  m_spin->SetBuddy(m_coeff, false);
  t.Label("%", 163, 120, 11, 8);
  t.Label("< 100% - Reduce sound\n= 100% - No changes\n> 100% - Amplify sound", 176, 110, 127, 27);

  // These signals come from the user's actions only. Setting a list or a button from code does not
  // emit them, so filling the page cannot switch the preset to Custom.
  connect(m_presetList, &QComboBox::activated, this, [this] { OnEncodingOptionsChanged(); });
  connect(m_rateList, &QComboBox::activated, this,
          [this] { OnPlainChange(m_rateList, m_nSampleRate); });
  connect(m_secondList, &QComboBox::activated, this, [this] { OnPlainChange(m_secondList, m_nBits); });
  connect(m_channels, &QButtonGroup::idClicked, this, [this] { OnChannelCustomOnChange(); });
  connect(m_amplify, &QCheckBox::clicked, this, [this] { OnAmplify(); });
  connect(m_spin, &CStepSpinCtrl::DeltaPos, this, [this](int delta) { OnCoeffDeltaPos(delta); });
}

// Stops at a coefficient that cannot be read. By then m_nChannel has its new value, while
// m_bAmplify still has the old one.
bool COptWavPage::ReadControls() {
  m_nChannel = ReadRadio(m_channels);
  if (!ReadInt(m_coeff, m_nCoeff)) return false;
  m_bAmplify = ReadCheck(m_amplify);
  return true;
}

void COptWavPage::ShowMembers() {
  ShowRadio(m_channels, m_nChannel);
  ShowInt(m_coeff, m_nCoeff);
  ShowCheck(m_amplify, m_bAmplify);
}

void COptWavPage::OnInitDialog() {
  ShowMembers();
  ApplyFontsRule();
  if (m_bAuto) EnableManual(false);
  FillPresets();
  FillNumbers(m_secondList, kBits, "%1 bits", m_nBits);
  FillNumbers(m_rateList, kSampleRates, "%1 Hz", m_nSampleRate);
  InitEnabledStates();
}

// Serves both lists, with `member` naming the field to update. With 44100 stored, picking 44100
// again returns early and keeps the chosen preset; picking 22050 selects Custom and stores 22050.
// An index below 0 means that nothing is selected.
void COptWavPage::OnPlainChange(QComboBox* list, int& member) {
  if (list->currentIndex() < 0) return;
  const int value = SelectedValue(list);
  if (value == member) return;
  SelectCustom();
  member = value;
}

bool COptWavPage::OnApply() {
  ReadControls();
  TakeLists();
  return COptFormatPage::OnApply();
}

}  // namespace tarnwick::app
