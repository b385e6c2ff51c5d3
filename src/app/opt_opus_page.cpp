/*
 * Lets the user set the bit rate, channels, rate mode, tag and volume for Opus targets, and
 * carries these between controls and members. The constructor lays out the controls and the preset
 * table; the lists are filled later, when the page is first shown. A chosen preset writes its
 * values through the base class, while a typed bit rate or clicked channel passes through
 * OnManualEdit, which moves the list to Custom. Leaving the page validates it, and OK then records
 * whether Auto is selected.
 */
#include "app/opt_opus_page.h"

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

// Opus encodes at 48000 Hz whatever the source's rate; the presets carry it
// only to tell them from Custom.
constexpr int kOpusRate = 48000;

}  // namespace

COptOpusPage::COptOpusPage(QWidget* parent)
    : COptFormatPage(QStringLiteral("OPUS Options"), 368, 222, parent) {
  setObjectName(QStringLiteral("215"));
  m_nChannel = 0;
  // This page has no rate list, so the member stays at the rate the presets carry. FillPresets
  // compares the two, and a different value here would make every preset miss and the list fall to
  // Custom.
  m_nSampleRate = kOpusRate;
  m_autoCode = kAutoCode;
  // The columns are text, code, sample rate, kbps and channel radio. A zero rate means the row
  // sets no values; Auto is told apart by its code, which leaves Custom as the other such row.
  m_presets = {
      {"Auto (64 kbps per channel of the source)", kAutoCode, 0, 0, 0},
      {"32 kbps, Mono (speech, smallest size)", 4011, kOpusRate, 32, 1},
      {"96 kbps, Stereo (good quality, small size)", 4012, kOpusRate, 96, 0},
      {"128 kbps, Stereo (high quality, normal size)", 4013, kOpusRate, 128, 0},
      {"192 kbps, Stereo (transparent, larger size)", 4014, kOpusRate, 192, 0},
      {"Custom", kCustomCode, 0, 0, 0},
  };

  DialogTemplate t(this);
  t.GroupLabel("Encoding Parameters", 7, 7, 72, 8, 79, 11, 282);
  t.Icon(GroupPicture::Opus, 12, 21);
  t.Label("&Encoding Options:", 43, 26, 66, 8);
  m_presetList = t.DropList(1097, 111, 22, 246, 158);
  t.Label("&Bit Rate:", 43, 45, 66, 8);
  m_bitRate = t.Edit(1098, 111, 42, 40, 14, true);
  t.Label("kbps (6 to 510)", 155, 45, 80, 8);
  t.Label("Channels:", 43, 64, 66, 8);
  m_channels = new QButtonGroup(this);
  m_channels->addButton(t.Radio(1099, "&Stereo", 110, 63, 44, 10), 0);
  m_channels->addButton(t.Radio(1100, "&Mono", 162, 63, 43, 10), 1);
  t.Label("Bit rate mode:", 43, 81, 66, 8);
  m_rateModes = new QButtonGroup(this);
  m_rateModes->addButton(t.Radio(1101, "&VBR", 110, 80, 44, 10), 0);
  m_rateModes->addButton(t.Radio(1102, "C&onstrained VBR", 162, 80, 80, 10), 1);
  m_rateModes->addButton(t.Radio(1103, "CB&R", 252, 80, 40, 10), 2);
  t.GroupLabel("ID3 tag", 7, 102, 28, 8, 38, 107, 323);
  t.Icon(GroupPicture::Tag, 12, 116);
  m_tagOpts = new QButtonGroup(this);
  m_tagOpts->addButton(t.Radio(1075, "Add &ID3 tag", 43, 118, 63, 10), TAG_ADD);
  m_tagOpts->addButton(t.Radio(1076, "&Keep ID3 tag", 119, 118, 63, 10), TAG_KEEP);
  m_tagOpts->addButton(t.Radio(1077, "&No ID3 tag", 195, 118, 63, 10), TAG_NONE);
  m_editTag = t.Button(1003, "Edit ID3 &tag", 43, 134, 69, 14);
  t.GroupLabel("Sound", 7, 158, 26, 8, 34, 163, 327);
  t.Icon(GroupPicture::Sound, 12, 174);
  m_amplify = t.Check(1104, "&Amplify / Reduce sound", 43, 174, 186, 10);
  t.Label("&Coefficient:", 67, 195, 51, 8);
  m_coeff = t.Edit(1105, 119, 191, 40, 14, true);
  m_spin = new CStepSpinCtrl(this);
  m_spin->setObjectName(QStringLiteral("1106"));
  m_spin->setGeometry(DluRect(147, 191, 11, 14));
  m_spin->SetBuddy(m_coeff, false);
  t.Label("%", 163, 195, 11, 8);
  t.Label("< 100% - Reduce sound\n= 100% - No changes\n> 100% - Amplify sound", 176, 185, 127, 27);

  // These signals follow the user's actions, not setText or setCurrentIndex, so ShowMembers and
  // SelectCustom can change the controls without running the handlers again.
  connect(m_presetList, &QComboBox::activated, this, [this] { OnEncodingOptionsChanged(); });
  connect(m_bitRate, &QLineEdit::textEdited, this, [this] { OnManualEdit(); });
  connect(m_channels, &QButtonGroup::idClicked, this, [this] { OnManualEdit(); });
  connect(m_tagOpts, &QButtonGroup::idClicked, this, [this] { OnTagOption(); });
  connect(m_editTag, &QPushButton::clicked, this, [this] { EditTag(); });
  connect(m_amplify, &QCheckBox::clicked, this, [this] { OnAmplify(); });
  connect(m_spin, &CStepSpinCtrl::DeltaPos, this, [this](int delta) { OnCoeffDeltaPos(delta); });
}

// Stops at the first number that cannot be read: after a bad bit rate the channel is already
// taken, but the rate mode, coefficient, tag choice and Amplify members keep their earlier values.
bool COptOpusPage::ReadControls() {
  m_nChannel = ReadRadio(m_channels);
  if (!ReadInt(m_bitRate, m_nBitRate)) return false;
  m_nRateMode = ReadRadio(m_rateModes);
  if (!ReadInt(m_coeff, m_nCoeff)) return false;
  m_nId3Opt = ReadRadio(m_tagOpts);
  m_bAmplify = ReadCheck(m_amplify);
  return true;
}

void COptOpusPage::ShowMembers() {
  ShowRadio(m_channels, m_nChannel);
  ShowInt(m_bitRate, m_nBitRate);
  ShowRadio(m_rateModes, m_nRateMode);
  ShowInt(m_coeff, m_nCoeff);
  ShowRadio(m_tagOpts, m_nId3Opt);
  ShowCheck(m_amplify, m_bAmplify);
}

bool COptOpusPage::OnKillActive() {
  if (!ReadControls()) return false;
  // Asks the list, not m_bAuto, because the member follows the list only in TakeLists and may be
  // out of date while the page is being edited.
  if (SelectedValue(m_presetList) != kAutoCode &&
      (m_nBitRate < kMinOpusKbps || m_nBitRate > kMaxOpusKbps)) {
    RefuseControl(m_bitRate, QStringLiteral("Invalid bit rate. It's between %1 and %2 kbps.")
                                 .arg(kMinOpusKbps)
                                 .arg(kMaxOpusKbps));
    return false;
  }
  return COptFormatPage::OnKillActive();
}

// FillPresets appends rows, so this must run once per page; EnsureInitialised sees to that.
void COptOpusPage::OnInitDialog() {
  ShowMembers();
  ApplyFontsRule();
  FillPresets();
  InitEnabledStates();
}

// The base class calls this for Auto and presets alike; its two list pointers are null here, so it
// handles the channel radios and this adds the bit rate.
void COptOpusPage::EnableManual(bool on) {
  COptFormatPage::EnableManual(on);
  m_bitRate->setEnabled(on);
}

// Compares with the values before the edit: 128 changed to 12 selects Custom, while clicking the
// channel already chosen leaves the preset selected.
void COptOpusPage::OnManualEdit() {
  const int bitRate = m_nBitRate, channel = m_nChannel;
  // A half-typed number reads as nothing new until it is a number.
  m_nChannel = ReadRadio(m_channels);
  bool isNumber = false;
  const int typed = m_bitRate->text().trimmed().toInt(&isNumber);
  if (isNumber) m_nBitRate = typed;
  if (m_nBitRate != bitRate || m_nChannel != channel) SelectCustom();
}

bool COptOpusPage::OnApply() {
  ReadControls();
  // With no rate or second list on this page, this updates m_bAuto alone.
  TakeLists();
  return COptFormatPage::OnApply();
}

}  // namespace tarnwick::app
