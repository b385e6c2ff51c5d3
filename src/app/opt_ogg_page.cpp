/*
 * Builds the OGG options page, moves values between its controls and members, and keeps the bit
 * rate within the range for the chosen sample rate and channels. Because that range depends on all
 * three, the rate, bit rate and channel handlers all lead to VorbisLimits, which looks the range
 * up with BitRateRange, corrects the list and switches to Custom. OnInitDialog fills the lists
 * from the members, so these must be set before it runs. OnApply collects everything before
 * calling COptFormatPage.
 */
#include "app/opt_ogg_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "app/app_style.h"
#include "app/data_exchange.h"
#include "app/dialog_template.h"
#include "app/step_spin_ctrl.h"
#include "options/allowed_values.h"

namespace tarnwick::app {
namespace {

const std::vector<int> kBitRates(std::begin(kOggBitRatesKbps), std::end(kOggBitRatesKbps));
const std::vector<int> kSampleRates(std::begin(kOggSampleRates), std::end(kOggSampleRates));

}  // namespace

COptOggPage::COptOggPage(QWidget* parent)
    : COptFormatPage(QStringLiteral("OGG Options"), 368, 199, parent) {
  setObjectName(QStringLiteral("212"));
  m_nChannel = 0;
  m_autoCode = kAutoCode;
  // The last column is the channel button's id, which is 1 for Mono on this page: code 776 means
  // 11025 Hz, 16 kbps, Mono.
  m_presets = {
      {"Auto", kAutoCode, 0, 0, 0},
      {"11025 Hz, 16 kbps, Mono (low quality, smaller size)", 776, 11025, 16, 1},
      {"22050 Hz, 32 kbps, Stereo (OK quality, small size)", 792, 22050, 32, 0},
      {"32000 Hz, 96 kbps, Stereo (medium quality, normal size)", 808, 32000, 96, 0},
      {"44100Hz, 128 kbps, Stereo (close to CD-quality, large size)", 824, 44100, 128, 0},
      {"Custom", kCustomCode, 0, 0, 0},
  };

  DialogTemplate t(this);
  t.GroupLabel("Encoding Parameters", 7, 7, 72, 8, 79, 11, 282);
  t.Icon(GroupPicture::Ogg, 12, 21);
  t.Label("&Encoding Options:", 43, 26, 66, 8);
  m_presetList = t.DropList(1009, 111, 22, 246, 158);
  t.Label("Sample &Frequency:", 43, 45, 66, 8);
  m_rateList = t.DropList(1007, 111, 41, 82, 166);
  t.Label("&Bit Rate:", 239, 44, 32, 8);
  m_secondList = t.DropList(1005, 275, 41, 82, 165);
  t.Label("Channels:", 43, 64, 66, 8);
  m_channels = new QButtonGroup(this);
  m_channels->addButton(t.Radio(1012, "&Stereo", 110, 63, 44, 10), 0);
  m_channels->addButton(t.Radio(1013, "&Mono", 162, 63, 43, 10), 1);
  t.GroupLabel("ID3 tag", 7, 84, 28, 8, 38, 89, 323);
  t.Icon(GroupPicture::Tag, 12, 98);
  m_tagOpts = new QButtonGroup(this);
  m_tagOpts->addButton(t.Radio(1075, "Add &ID3 tag", 43, 100, 63, 10), TAG_ADD);
  m_tagOpts->addButton(t.Radio(1076, "&Keep ID3 tag", 119, 100, 63, 10), TAG_KEEP);
  m_tagOpts->addButton(t.Radio(1077, "&No ID3 tag", 195, 100, 63, 10), TAG_NONE);
  m_editTag = t.Button(1003, "Edit ID3 &tag", 43, 116, 69, 14);
  t.GroupLabel("Sound", 7, 140, 26, 8, 34, 145, 327);
  t.Icon(GroupPicture::Sound, 12, 156);
  m_amplify = t.Check(1022, "&Amplify / Reduce sound", 43, 156, 201, 10);
  t.Label("&Coefficient:", 67, 174, 51, 8);
  m_coeff = t.Edit(1024, 119, 172, 40, 14, true);
  // The arrows write the edit's number themselves, one unit per click.
  m_spin = new CStepSpinCtrl(this);
  m_spin->setObjectName(QStringLiteral("1026"));
  m_spin->setGeometry(DluRect(162, 161, 11, 14));
  // As the control updates the edit by itself, no DeltaPos handler is connected for it; adding one
  // that also steps the number would count each click twice.
  m_spin->SetBuddy(m_coeff, true);
  t.Label("%", 162, 174, 11, 8);
  t.Label("< 100% - Reduce sound\n= 100% - No changes\n> 100% - Amplify sound", 175, 166, 123, 27);

  connect(m_presetList, &QComboBox::activated, this, [this] { OnEncodingOptionsChanged(); });
  connect(m_rateList, &QComboBox::activated, this, [this] { VorbisLimits(); });
  connect(m_secondList, &QComboBox::activated, this, [this] { VorbisLimits(); });
  connect(m_channels, &QButtonGroup::idClicked, this, [this] { OnChannel(); });
  connect(m_tagOpts, &QButtonGroup::idClicked, this, [this] { OnTagOption(); });
  connect(m_editTag, &QPushButton::clicked, this, [this] { EditTag(); });
  connect(m_amplify, &QCheckBox::clicked, this, [this] { OnAmplify(); });
}

bool COptOggPage::ReadControls() {
  // The channel is read before the coefficient can end the function. VorbisLimits relies on this:
  // it ignores the result and still needs the current channel while the coefficient is unreadable.
  m_nChannel = ReadRadio(m_channels);
  if (!ReadInt(m_coeff, m_nCoeff)) return false;
  m_nId3Opt = ReadRadio(m_tagOpts);
  m_bAmplify = ReadCheck(m_amplify);
  return true;
}

void COptOggPage::ShowMembers() {
  ShowRadio(m_channels, m_nChannel);
  ShowInt(m_coeff, m_nCoeff);
  ShowRadio(m_tagOpts, m_nId3Opt);
  ShowCheck(m_amplify, m_bAmplify);
}

void COptOggPage::OnInitDialog() {
  ShowMembers();
  ApplyFontsRule();
  FillPresets();
  FillNumbers(m_secondList, kBitRates, "%1 kbps", m_nBitRate);
  FillNumbers(m_rateList, kSampleRates, "%1 Hz", m_nSampleRate);
  InitEnabledStates();
}

// Looks up the kbps range for a sample rate: 44100 gives 48 to 480 in stereo and 32 to 224 in
// mono. A rate without a row returns false and leaves min and max untouched.
bool COptOggPage::BitRateRange(int sampleRate, bool stereo, int& min, int& max) {
  struct Row {
    // Mono has its own columns because its limits are not simply half of the stereo ones: at 32000
    // Hz the minimum falls from 40 only to 32.
    int rate, stereoMin, stereoMax, monoMin, monoMax;
  };
  static constexpr Row kRows[] = {
      {8000, 16, 80, 8, 40},     {11025, 16, 96, 16, 48},   {12000, 16, 96, 16, 48},
      {16000, 24, 160, 16, 80},  {22050, 32, 160, 16, 80},  {24000, 32, 160, 16, 80},
      {32000, 40, 320, 32, 160}, {44100, 48, 480, 32, 224}, {48000, 48, 480, 32, 224},
  };
  for (const Row& r : kRows) {
    if (r.rate != sampleRate) continue;
    min = stereo ? r.stereoMin : r.monoMin;
    max = stereo ? r.stereoMax : r.monoMax;
    return true;
  }
  return false;
}

void COptOggPage::VorbisLimits() {
  // Must come first, since m_nChannel decides below which half of the table applies and may still
  // hold the value from before a click.
  ReadControls();
  if (m_rateList->currentIndex() < 0 || m_secondList->currentIndex() < 0) return;
  const int rate = SelectedValue(m_rateList);
  const int bitRate = SelectedValue(m_secondList);
  int min = 0, max = 0, limited = bitRate;
  // limited starts as the chosen rate, so an unknown sample rate passes it unchanged. Otherwise 16
  // kbps at 44100 Hz stereo rises to 48, and 96 at 11025 Hz mono drops to 48. std::clamp needs min
  // to be no greater than max, which holds for every row and must hold for new ones.
  if (BitRateRange(rate, m_nChannel == 0, min, max)) limited = std::clamp(bitRate, min, max);
  // The limits in the table need matching rows in the bit rate list, or there is nothing to select
  // for the corrected value.
  if (limited != bitRate) SelectByValue(m_secondList, limited);
  SelectCustom();
  m_nBitRate = limited;
  m_nSampleRate = rate;
}

void COptOggPage::OnChannel() {
  // Saved beforehand because VorbisLimits calls ReadControls, which overwrites m_nChannel.
  const int before = m_nChannel;
  VorbisLimits();
  // VorbisLimits returns early, without selecting Custom, when a list has no selected row. This
  // test makes a channel change count in that case too.
  if (m_nChannel != before) SelectCustom();
}

bool COptOggPage::OnApply() {
  // The channel, tag and volume choices come from here and the list choices from TakeLists; both
  // run before the base class's OnApply so that it finds the members up to date.
  ReadControls();
  TakeLists();
  return COptFormatPage::OnApply();
}

}  // namespace tarnwick::app
