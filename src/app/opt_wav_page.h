// The "WAV Options" page: WAV target format and volume.
#pragma once

#include "app/opt_page.h"

namespace tarnwick::app {

class COptWavPage : public COptFormatPage {
  Q_OBJECT

 public:
  explicit COptWavPage(QWidget* parent = nullptr);

  // Channel: 0 Mono, 1 Stereo.
  int m_nBits = 16;

  bool ReadControls() override;
  void ShowMembers() override;
  bool OnApply() override;

  static constexpr int kAutoCode = 409;
  static constexpr int kCustomCode = 2457;

 protected:
  void OnInitDialog() override;
  int& Second() override { return m_nBits; }

 private:
  // Sample Frequency or Bits chosen: a new value switches to Custom.
  void OnPlainChange(QComboBox* list, int& member);
};

}  // namespace tarnwick::app
