// The "OPUS Options" page: Ogg Opus target bit rate and channels (Auto or
// chosen), bit-rate management, tag and volume.
#pragma once

#include "app/opt_page.h"

namespace tarnwick::app {

class COptOpusPage : public COptFormatPage {
  Q_OBJECT

 public:
  explicit COptOpusPage(QWidget* parent = nullptr);

  // Channel: 0 Stereo, 1 Mono.
  int m_nBitRate = 128;  // kbps
  int m_nRateMode = 0;   // 0 VBR, 1 constrained VBR, 2 CBR

  bool ReadControls() override;
  void ShowMembers() override;
  // The bit rate is checked only while it is the page's own (not Auto).
  bool OnKillActive() override;
  bool OnApply() override;

  static constexpr int kAutoCode = 4001;
  static constexpr int kCustomCode = 4002;

 protected:
  void OnInitDialog() override;
  int& Second() override { return m_nBitRate; }
  void EnableManual(bool on) override;

 private:
  // A bit rate typed or a channel chosen away from a preset's: Custom.
  void OnManualEdit();

  QLineEdit* m_bitRate = nullptr;
  QButtonGroup* m_rateModes = nullptr;
};

}  // namespace tarnwick::app
