// The images of the main window, painted in code: the skin (frame, title
// band, side panel, work area), the command buttons' plates, the caption
// buttons' glyphs and the program icon when no icon resource is built in.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tarnwick::app {

// The window's default size; the skin is painted to whatever size it has.
inline constexpr int kSkinWidth = 699;
inline constexpr int kSkinHeight = 538;
inline constexpr int kTitleBandHeight = 47;  // rows 1..47
inline constexpr int kSidePanelLineX = 127;  // the panel's darker edge

// The images take the screen's pixel ratio (`dpr` device pixels to a
// logical one), so they stay sharp on a scaled desktop; their sizes are
// logical.

// The skin at `size`: frame, title band across the top, side panel down
// the left edge, work area.
QPixmap PaintSkin(QSize size = QSize(kSkinWidth, kSkinHeight), qreal dpr = 1);

// A command button's plate, 106 × 26: light grey, or white for the hover face.
QPixmap PaintPlate(bool white, qreal dpr = 1);

enum class CaptionGlyph { kHelp, kMinimise, kClose };
// A white glyph on a transparent 16 × 16 ground.
QPixmap PaintCaptionGlyph(CaptionGlyph glyph, qreal dpr = 1);

// The program icon: the built-in :/icons/tarnwick-NN.png images when the
// program carries them, else a painted one.
QIcon ProgramIcon();

}  // namespace tarnwick::app
