// The "MP3 Options" page: MP3 target encoding, tag and volume, and what
// besides the audio frames an MP3 target holds (ID3v2 tag, info frame).
#pragma once

#include "app/opt_page.h"

namespace tarnwick::app {

class CLinkLabel;

// Where the page's two links lead.
inline constexpr const char kLameAddress[] = "https://lame.sourceforge.io/";
inline constexpr const char kJointStereoSearchAddress[] =
    "https://duckduckgo.com/?q=joint+stereo+vs+stereo";

class COptMp3Page : public COptFormatPage {
  Q_OBJECT

 public:
  explicit COptMp3Page(QWidget* parent = nullptr);

  // Channel: 0 Joint Stereo, 1 Stereo, 2 Mono.
  int m_nBitRate = 128;  // kbps
  int m_bWriteId3v2Tag = 1;
  int m_bWriteInfoFrame = 1;

  bool ReadControls() override;
  void ShowMembers() override;
  bool OnApply() override;

  // Encoding Options codes.
  static constexpr int kAutoCode = 392;
  static constexpr int kCustomCode = 2440;

 protected:
  void OnInitDialog() override;
  int& Second() override { return m_nBitRate; }

 private:
  // Sample Frequency or Bit Rate chosen: keeps the pair legal for MPEG
  // layer III and switches to Custom.
  void OnRateOrBitRateChanged();
  // The ID3v2 choice counts only while a tag is added or kept.
  void EnableId3v2Check();

  CLinkLabel* m_lameLink = nullptr;
  CLinkLabel* m_jointStereoLink = nullptr;
  QCheckBox* m_writeId3v2Tag = nullptr;
  QCheckBox* m_writeInfoFrame = nullptr;
};

}  // namespace tarnwick::app
