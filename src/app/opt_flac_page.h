// The "FLAC Options" page: FLAC target rate and channels (Auto or chosen),
// compression level, sample width, verification, tag and volume.
#pragma once

#include "app/opt_page.h"

namespace tarnwick::app {

class COptFlacPage : public COptFormatPage {
  Q_OBJECT

 public:
  explicit COptFlacPage(QWidget* parent = nullptr);

  // Channel: 0 Stereo, 1 Mono.
  int m_nLevel = 5;  // libFLAC's compression level 0..8
  int m_nBits = 0;   // 0: as the source
  int m_bVerify = 0;

  bool ReadControls() override;
  void ShowMembers() override;
  bool OnApply() override;

  static constexpr int kAutoCode = 3001;
  static constexpr int kCustomCode = 3002;

 protected:
  void OnInitDialog() override;
  // The presets set rate and channels only; the level and the width stay
  // as chosen under Auto too.
  int& Second() override { return m_nNoSecond; }

 private:
  // Sample Frequency chosen: a new value switches to Custom.
  void OnRateChange();

  int m_nNoSecond = 0;
  QComboBox* m_levelList = nullptr;
  QComboBox* m_bitsList = nullptr;
  QCheckBox* m_verify = nullptr;
};

}  // namespace tarnwick::app
