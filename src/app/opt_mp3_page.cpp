/*
 * Builds the MP3 options page, moves values between its controls and members, and keeps sample
 * rate and bit rate a legal pair. The constructor creates and connects the controls; OnInitDialog
 * then fills the lists from the members and gives the links their addresses. A choice in either
 * the rate or the bit rate list goes through OnRateOrBitRateChanged, which may correct the bit
 * rate and switches to Custom. OnApply collects the controls and lists before passing on to
 * COptFormatPage.
 */
#include "app/opt_mp3_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/app_style.h"
#include "app/data_exchange.h"
#include "app/dialog_template.h"
#include "app/link_label.h"
#include "app/step_spin_ctrl.h"
#include "options/allowed_values.h"

namespace tarnwick::app {
namespace {

const std::vector<int> kBitRates(std::begin(kMp3BitRates), std::end(kMp3BitRates));
const std::vector<int> kSampleRates(std::begin(kMp3SampleRates), std::end(kMp3SampleRates));

}  // namespace

COptMp3Page::COptMp3Page(QWidget* parent)
    : COptFormatPage(QStringLiteral("MP3 Options"), 368, 229, parent) {
  setObjectName(QStringLiteral("209"));
  m_autoCode = kAutoCode;
  // Each row holds the label, code, sample rate, bit rate and channel id. Code 648, for example,
  // stands for 11025 Hz, 16 kbps and id 2, the Mono button. The zeros of Auto and Custom are no
  // usable rates.
  m_presets = {
      {"Auto", kAutoCode, 0, 0, 0},
      {"11025 Hz, 16 kbps, Mono (low quality, smaller file size)", 648, 11025, 16, 2},
      {"22050 Hz, 32 kbps, Joint Stereo (OK quality, small size)", 904, 22050, 32, 0},
      {"32000 Hz, 96 kbps, Joint Stereo (medium quality, normal size)", 1160, 32000, 96, 0},
      {"44100Hz, 128 kbps, Joint Stereo (close to CD-quality, large size)", 1416, 44100, 128, 0},
      {"Custom", kCustomCode, 0, 0, 0},
  };

  DialogTemplate t(this);
  t.GroupLabel("Encoding Parameters", 7, 7, 72, 8, 78, 11, 283);
  t.Icon(GroupPicture::Mp3, 12, 21);
  t.Label("&Encoding Options:", 43, 25, 66, 8);
  m_presetList = t.DropList(1057, 111, 22, 244, 158);
  t.Label("Sample &Frequency:", 43, 43, 66, 8);
  m_rateList = t.DropList(1050, 111, 40, 82, 166);
  t.Label("&Bit Rate:", 239, 43, 32, 8);
  m_secondList = t.DropList(1049, 273, 40, 82, 165);
  t.Label("Channels:", 43, 60, 66, 8);
  m_channels = new QButtonGroup(this);
  // These ids are the values of m_nChannel and of the last preset column. Mono is 2 here because
  // Joint Stereo takes 0.
  m_channels->addButton(t.Radio(1053, "&Joint Stereo", 110, 60, 62, 10), 0);
  m_channels->addButton(t.Radio(1054, "&Stereo", 176, 60, 46, 10), 1);
  m_channels->addButton(t.Radio(1055, "&Mono", 226, 60, 43, 10), 2);
  // The links get only text and place here; their addresses are set in OnInitDialog.
  m_jointStereoLink = new CLinkLabel(this);
  m_jointStereoLink->setObjectName(QStringLiteral("1073"));
  m_jointStereoLink->setText(QStringLiteral("Joint Stereo vs. Stereo"));
  m_jointStereoLink->setGeometry(DluRect(110, 77, 87, 8));
  m_lameLink = new CLinkLabel(this);
  m_lameLink->setObjectName(QStringLiteral("1074"));
  m_lameLink->setText(QStringLiteral("The program uses LAME MP3 encoder."));
  m_lameLink->setGeometry(DluRect(214, 77, 129, 8));
  t.GroupLabel("ID3 tag", 7, 88, 28, 8, 33, 92, 328);
  t.Icon(GroupPicture::Tag, 12, 101);
  m_tagOpts = new QButtonGroup(this);
  m_tagOpts->addButton(t.Radio(1075, "Add &ID3 tag", 43, 104, 63, 10), TAG_ADD);
  m_tagOpts->addButton(t.Radio(1076, "&Keep ID3 tag", 119, 104, 63, 10), TAG_KEEP);
  m_tagOpts->addButton(t.Radio(1077, "&No ID3 tag", 195, 104, 63, 10), TAG_NONE);
  m_editTag = t.Button(1003, "Edit ID3 &tag", 43, 119, 69, 14);
  m_writeId3v2Tag = t.Check(1081, "&Write ID3v2 tag to MP3 files", 119, 121, 150, 10);
  t.GroupLabel("Sound", 7, 140, 25, 8, 34, 144, 327);
  t.Icon(GroupPicture::Sound, 12, 155);
  m_amplify = t.Check(1035, "&Amplify / Reduce sound", 43, 155, 201, 10);
  t.Label("&Coefficient:", 67, 174, 51, 8);
  m_coeff = t.Edit(1006, 119, 171, 40, 14, true);
  m_spin = new CStepSpinCtrl(this);
  m_spin->setObjectName(QStringLiteral("1010"));
  m_spin->setGeometry(DluRect(162, 160, 11, 14));
  m_spin->SetBuddy(m_coeff, false);
  t.Label("%", 162, 174, 11, 8);
  t.Label("< 100% - Reduce sound\n= 100% - No changes\n> 100% - Amplify sound", 175, 165, 123, 27);
  t.GroupLabel("MP3 File", 7, 199, 32, 8, 40, 203, 321);
  m_writeInfoFrame =
      t.Check(1082, "Write MP3 inf&o frame (exact length, gapless playback)", 43, 212, 308, 10);

  connect(m_presetList, &QComboBox::activated, this, [this] { OnEncodingOptionsChanged(); });
  connect(m_rateList, &QComboBox::activated, this, [this] { OnRateOrBitRateChanged(); });
  connect(m_secondList, &QComboBox::activated, this, [this] { OnRateOrBitRateChanged(); });
  connect(m_channels, &QButtonGroup::idClicked, this, [this] { OnChannelCustomOnChange(); });
  // EnableId3v2Check looks at m_nId3Opt and not at the buttons, so it must come after OnTagOption,
  // which handles the click itself.
  connect(m_tagOpts, &QButtonGroup::idClicked, this, [this] {
    OnTagOption();
    EnableId3v2Check();
  });
  connect(m_editTag, &QPushButton::clicked, this, [this] { EditTag(); });
  connect(m_amplify, &QCheckBox::clicked, this, [this] { OnAmplify(); });
  connect(m_spin, &CStepSpinCtrl::DeltaPos, this, [this](int delta) { OnCoeffDeltaPos(delta); });
}

bool COptMp3Page::ReadControls() {
  // Read first, so that an unreadable coefficient returns before any of the other members is
  // changed.
  if (!ReadInt(m_coeff, m_nCoeff)) return false;
  m_bAmplify = ReadCheck(m_amplify);
  m_nChannel = ReadRadio(m_channels);
  m_nId3Opt = ReadRadio(m_tagOpts);
  m_bWriteId3v2Tag = ReadCheck(m_writeId3v2Tag);
  m_bWriteInfoFrame = ReadCheck(m_writeInfoFrame);
  return true;
}

void COptMp3Page::ShowMembers() {
  ShowInt(m_coeff, m_nCoeff);
  ShowCheck(m_amplify, m_bAmplify);
  ShowRadio(m_channels, m_nChannel);
  ShowRadio(m_tagOpts, m_nId3Opt);
  ShowCheck(m_writeId3v2Tag, m_bWriteId3v2Tag);
  ShowCheck(m_writeInfoFrame, m_bWriteInfoFrame);
}

void COptMp3Page::OnInitDialog() {
  ShowMembers();
  ApplyFontsRule();
  FillPresets();
  FillNumbers(m_secondList, kBitRates, "%1 kbps", m_nBitRate);
  FillNumbers(m_rateList, kSampleRates, "%1 Hz", m_nSampleRate);
  m_jointStereoLink->SetUrl(QString::fromLatin1(kJointStereoSearchAddress));
  m_jointStereoLink->SetUnderline(1);
  m_lameLink->SetUrl(QString::fromLatin1(kLameAddress));
  m_lameLink->SetUnderline(1);
  InitEnabledStates();
  // No tag button has been clicked yet, so the check box needs this call to match the initial tag
  // option.
  EnableId3v2Check();
}

void COptMp3Page::EnableId3v2Check() {
  // Disabling leaves the check mark as it is, and ReadControls still reads it, so the choice
  // survives a switch to "No ID3 tag" and back.
  m_writeId3v2Tag->setEnabled(m_nId3Opt == TAG_ADD || m_nId3Opt == TAG_KEEP);
}

void COptMp3Page::OnRateOrBitRateChanged() {
  // An index of -1 means that nothing is selected, and there is no pair to check until both lists
  // have a row.
  if (m_rateList->currentIndex() < 0 || m_secondList->currentIndex() < 0) return;
  const int rate = SelectedValue(m_rateList);
  const int bitRate = SelectedValue(m_secondList);
  int limited = bitRate;
  // The three groups are the sample rates of MPEG-2.5, MPEG-2 and MPEG-1. The first two have only
  // an upper limit and the last only a lower one: 128 kbps at 11025 Hz becomes 64, 320 at 22050
  // becomes 160, and 16 at 44100 becomes 32. Any other rate leaves the bit rate alone.
  switch (rate) {
    case 8000: case 11025: case 12000: limited = std::min(bitRate, 64); break;
    case 16000: case 22050: case 24000: limited = std::min(bitRate, 160); break;
    case 32000: case 44100: case 48000: limited = std::max(bitRate, 32); break;
    default: break;
  }
  // It is always the bit rate that gives way, even when it was the one just chosen: picking 128 at
  // 11025 Hz moves the list back to 64. Changing the row from code does not send activated, so
  // this handler is not entered again.
  if (limited != bitRate) SelectByValue(m_secondList, limited);
  // There is no test for an unchanged pair, so picking the same row again also leaves the preset
  // for Custom.
  SelectCustom();
  m_nSampleRate = rate;
  // The limited value is stored, not the one picked, so that the member agrees with the list.
  m_nBitRate = limited;
}

bool COptMp3Page::OnApply() {
  ReadControls();
  // ReadControls does not touch the lists, so they are taken separately before the base class
  // applies the page.
  TakeLists();
  return COptFormatPage::OnApply();
}

}  // namespace tarnwick::app
