// The "OGG Options" page: Ogg Vorbis target encoding, tag and volume.
#pragma once

#include "app/opt_page.h"

namespace tarnwick::app {

class COptOggPage : public COptFormatPage {
  Q_OBJECT

 public:
  explicit COptOggPage(QWidget* parent = nullptr);

  // Channel: 0 Stereo, 1 Mono.
  int m_nBitRate = 128;  // kbps; OGGBitRate holds bits per second

  bool ReadControls() override;
  void ShowMembers() override;
  bool OnApply() override;

  static constexpr int kAutoCode = 392;
  static constexpr int kCustomCode = 2440;

  // The bit rates Vorbis allows at `sampleRate` for stereo or mono, in kbps;
  // false for a rate outside the table.
  static bool BitRateRange(int sampleRate, bool stereo, int& min, int& max);

 protected:
  void OnInitDialog() override;
  int& Second() override { return m_nBitRate; }

 private:
  // Sample Frequency, Bit Rate or a channel chosen: keeps the bit rate
  // within Vorbis' range and switches to Custom.
  void VorbisLimits();
  void OnChannel();
};

}  // namespace tarnwick::app
