// The images of the main window, painted in code: the skin (frame, title
// band, side panel, work area), the command buttons' plates, the caption
// buttons' glyphs and the program icon when no icon resource is built in.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tarnwick::app {

inline constexpr int kSkinWidth = 699;
inline constexpr int kSkinHeight = 538;
inline constexpr int kTitleBandHeight = 47;  // rows 1..47
inline constexpr int kSidePanelLineX = 127;  // the panel's darker edge

QPixmap PaintSkin();

// A command button's plate, 106 × 26: light grey, or white for the hover face.
QPixmap PaintPlate(bool white);

enum class CaptionGlyph { kHelp, kMinimise, kClose };
// A white glyph on a transparent 16 × 16 ground.
QPixmap PaintCaptionGlyph(CaptionGlyph glyph);

// The program icon: the built-in :/icons/tarnwick-NN.png images when the
// program carries them, else a painted one.
QIcon ProgramIcon();

}  // namespace tarnwick::app
