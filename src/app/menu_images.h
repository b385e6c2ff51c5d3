// The 16 × 15 pictures of the popup menus' items, painted in code. The
// strip order is that of the menus' toolbar: Add Files, Remove, Play Source,
// Play Destination, Help Topics, Homepage, Tell A Friend, Feedback, Check
// Latest Version, About.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace tarnwick::app {

enum class MenuImage {
  OpenFolder,    // Add Files
  RedCross,      // Remove
  BluePlay,      // Play Source
  RedPlay,       // Play Destination
  HelpPage,      // Help Topics
  Globe,         // Homepage
  PersonArrow,   // Tell A Friend
  Letter,        // Feedback and Support
  Tick,          // Check Latest Version
  QuestionMark,  // About
};

inline constexpr int kMenuImageCount = 10;
inline QSize MenuImageSize() { return QSize(16, 15); }

// One picture on a transparent ground.
QPixmap PaintMenuImage(MenuImage image);
// The picture as a menu icon; the disabled look is derived by the style.
QIcon MenuIcon(MenuImage image);

}  // namespace tarnwick::app
