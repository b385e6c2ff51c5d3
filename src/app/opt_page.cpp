/*
 * Gives option pages their life cycle and gives format pages their shared behaviour. A page is
 * built with members only; its first showing runs OnInitDialog, which fills the lists from those
 * members. From then on handlers read the controls into members, adjust them and show them again.
 * The preset list drives the manual controls, and a manual change moves it to Custom. Derived
 * pages supply the control pointers and the preset table; a page without a rate or second list
 * leaves that pointer null.
 */
#include "app/opt_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "app/app_style.h"
#include "app/data_exchange.h"
#include "app/dialog_template.h"
#include "app/id3_tag_dlg.h"
#include "app/step_spin_ctrl.h"

namespace tarnwick::app {

COptPage::COptPage(const QString& caption, int dluWidth, int dluHeight, QWidget* parent)
    : QWidget(parent), m_caption(caption) {
  setFixedSize(DluX(dluWidth), DluY(dluHeight));
}

void COptPage::EnsureInitialised() {
  if (m_initialised) return;
  // Set before the call, so a nested call returns at once; a second OnInitDialog would append the
  // list rows again.
  m_initialised = true;
  OnInitDialog();
  // With its lists filled, texts the desktop's font draws wider get room.
  FitTextsGrowing(this);
}

void COptPage::ApplyFontsRule() {
  m_font = DialogFont();
  ApplyFont(this, m_font);
}

bool COptFormatPage::OnKillActive() {
  if (!ReadControls()) return false;
  if (m_bAmplify && (m_nCoeff < kMinCoeff || m_nCoeff > kMaxCoeff)) {
    RefuseControl(m_coeff,
                  QStringLiteral("Invalid amplification coefficient. It's between 10 and 3000."));
    return false;
  }
  return COptPage::OnKillActive();
}

// Auto is tested before the zero rate because its row has a zero rate too; the remaining zero-rate
// row is remembered as Custom. With m_bAuto 0, 48000 Hz, 128 kbps and channel 0, the Opus page
// selects its 128 kbps row; 100 kbps matches none and selects Custom.
void COptFormatPage::FillPresets() {
  int selected = -1;
  for (const Preset& p : m_presets) {
    AddRow(m_presetList, QString::fromUtf8(p.text), p.code);
    const int row = m_presetList->count() - 1;
    if (p.code == m_autoCode) {
      if (m_bAuto) selected = row;
    } else if (p.sampleRate == 0) {
      m_nCustomRow = row;
    } else if (!m_bAuto && selected < 0 && Second() == p.second &&
               m_nSampleRate == p.sampleRate && m_nChannel == p.channel) {
      selected = row;
    }
  }
  m_presetList->setCurrentIndex(selected >= 0 ? selected : m_nCustomRow);
}

void COptFormatPage::FillNumbers(QComboBox* list, const std::vector<int>& values,
                                 const char* format, int selected) {
  for (int v : values) AddRow(list, QString::fromLatin1(format).arg(v), v);
  if (!SelectByValue(list, selected)) list->setCurrentIndex(0);
}

void COptFormatPage::EnableManual(bool on) {
  if (m_rateList) m_rateList->setEnabled(on);
  if (m_secondList) m_secondList->setEnabled(on);
  for (QAbstractButton* b : m_channels->buttons()) b->setEnabled(on);
}

// The first channel radio stands for all manual controls, which EnableManual switches together, so
// a page needs at least one channel button.
bool COptFormatPage::ManualEnabled() const { return m_channels->buttons().value(0)->isEnabled(); }

void COptFormatPage::SelectCustom() {
  if (!CustomSelected()) m_presetList->setCurrentIndex(m_nCustomRow);
}

bool COptFormatPage::CustomSelected() const { return m_presetList->currentIndex() == m_nCustomRow; }

void COptFormatPage::OnEncodingOptionsChanged() {
  const int row = m_presetList->currentIndex();
  if (row < 0) return;
  const int code = m_presetList->itemData(row).toInt();
  if (code == m_autoCode) {
    EnableManual(false);
    return;
  }
  if (!ManualEnabled()) EnableManual(true);
  // Takes edits such as a new coefficient into the members before ShowMembers rewrites the
  // controls.
  ReadControls();
  const auto preset = std::find_if(m_presets.begin(), m_presets.end(),
                                   [code](const Preset& p) { return p.code == code; });
  // Custom has a zero rate, so it skips this and keeps the present values as a starting point for
  // editing.
  if (preset != m_presets.end() && preset->sampleRate != 0) {
    if (m_secondList) SelectByValue(m_secondList, preset->second);
    if (m_rateList) SelectByValue(m_rateList, preset->sampleRate);
    Second() = preset->second;
    m_nSampleRate = preset->sampleRate;
    m_nChannel = preset->channel;
  }
  ShowMembers();
}

void COptFormatPage::TakeLists() {
  m_bAuto = SelectedValue(m_presetList) == m_autoCode ? 1 : 0;
  if (m_secondList) Second() = SelectedValue(m_secondList);
  if (m_rateList) m_nSampleRate = SelectedValue(m_rateList);
}

void COptFormatPage::OnChannelCustomOnChange() {
  const int before = m_nChannel;
  ReadControls();
  if (m_nChannel != before) SelectCustom();
}

void COptFormatPage::OnTagOption() {
  ReadControls();
  m_editTag->setEnabled(m_nId3Opt == TAG_ADD);
}

void COptFormatPage::EditTag() { RunTagEditor(this, m_tag); }

void COptFormatPage::OnAmplify() {
  ReadControls();
  m_coeff->setEnabled(m_bAmplify != 0);
  m_spin->setEnabled(m_bAmplify != 0);
  m_coeff->setFocus(Qt::OtherFocusReason);
}

void COptFormatPage::OnCoeffDeltaPos(int delta) {
  ReadControls();
  // Computed in long long so that a huge typed number cannot overflow. From 100 a delta of 3 gives
  // 130; from 15 a delta of -1 gives 5, raised to 10.
  const long long next = static_cast<long long>(m_nCoeff) + 10LL * delta;
  m_nCoeff = static_cast<int>(std::clamp<long long>(next, kMinCoeff, kMaxCoeff));
  ShowInt(m_coeff, m_nCoeff);
}

// Only ever disables, relying on controls that start enabled. m_editTag may be null, but the
// coefficient and its arrows must exist.
void COptFormatPage::InitEnabledStates() {
  if (m_bAuto) EnableManual(false);
  if (m_editTag && m_nId3Opt != TAG_ADD) m_editTag->setEnabled(false);
  if (!m_bAmplify) {
    m_coeff->setEnabled(false);
    m_spin->setEnabled(false);
  }
}

}  // namespace tarnwick::app
