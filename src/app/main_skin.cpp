/*
 * Draws the window's images with QPainter into pixmaps built anew on each call; nothing is cached,
 * so callers keep the results. The skin, plate and glyph painters get their pixmap from one helper
 * that scales the device size by the pixel ratio, then draw in logical coordinates. The fixed
 * colours at the top are the only shared state. Within an image, later strokes cover earlier ones,
 * so the drawing order matters.
 */
#include "app/main_skin.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "app/app_style.h"

namespace tarnwick::app {
namespace {

const QColor kFrame(0x1c, 0x1c, 0x18);
const QColor kBandTop(0xd6, 0xc8, 0x4a);
const QColor kBandBottom(0x8e, 0x86, 0x22);
const QColor kPanel(0xb9, 0xb9, 0xb4);
const QColor kPanelLine(0x7c, 0x7c, 0x76);
const QColor kWorkArea(0xe6, 0xe6, 0xe2);

// Every measure is a fraction of the size, so one drawing serves all sizes: the outline is 2
// pixels wide at 48 and about 0.67 at 16.
QPixmap PaintIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  QLinearGradient ground(0, 0, 0, s);
  ground.setColorAt(0, kBandTop);
  ground.setColorAt(1, kBandBottom);
  p.setPen(QPen(kFrame, s / 24));
  p.setBrush(ground);
  p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.18, s * 0.18);
  // A white eighth note: head, stem and flag.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(s * 0.24, s * 0.60, s * 0.28, s * 0.20));
  // The stem's right edge, 0.45 + 0.07 = 0.52, meets the head's right edge and the flag's start,
  // so the three must move together.
  p.drawRect(QRectF(s * 0.45, s * 0.20, s * 0.07, s * 0.50));
  QPainterPath flag;
  flag.moveTo(s * 0.52, s * 0.20);
  flag.cubicTo(s * 0.60, s * 0.30, s * 0.80, s * 0.32, s * 0.72, s * 0.52);
  flag.cubicTo(s * 0.70, s * 0.40, s * 0.60, s * 0.38, s * 0.52, s * 0.36);
  flag.closeSubpath();
  p.drawPath(flag);
  return pixmap;
}

// An empty image of `size` logical pixels at `dpr` device pixels each.
QPixmap Canvas(QSize size, qreal dpr) {
  // The size is rounded to whole device pixels: 106 x 26 at 1.5 gives 159 x 39. The pixels start
  // undefined, so a caller must fill the image first.
  QPixmap pixmap((QSizeF(size) * dpr).toSize());
  pixmap.setDevicePixelRatio(dpr);
  return pixmap;
}

}  // namespace

QPixmap PaintSkin(QSize size, qreal dpr) {
  const int w = size.width(), h = size.height();
  QPixmap skin = Canvas(size, dpr);
  QPainter p(&skin);
  p.fillRect(QRect(QPoint(0, 0), size), kWorkArea);

  // Title band, rows 1..47, inside the frame.
  const QRect band(1, 1, w - 2, kTitleBandHeight);
  QLinearGradient gradient(0, band.top(), 0, band.bottom());
  gradient.setColorAt(0, kBandTop);
  gradient.setColorAt(1, kBandBottom);
  p.fillRect(band, gradient);
  p.setFont(SansFont(24, true));
  p.setPen(QColor(0x4a, 0x44, 0x0c));
  p.drawText(QRect(19, 2, 300, kTitleBandHeight), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("Tarnwick"));
  // The white copy goes over the dark one, two pixels up and left, which leaves the dark edge
  // showing as relief.
  p.setPen(Qt::white);
  p.drawText(QRect(17, 0, 300, kTitleBandHeight), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("Tarnwick"));

  // Side panel under the band, ending in its darker line.
  const int below = band.bottom() + 1;
  // With the default height of 538, `below` is 48 and the panel fills rows 48 to 536, leaving row
  // 537 for the frame.
  p.fillRect(QRect(1, below, kSidePanelLineX - 1, h - 1 - below), kPanel);
  p.fillRect(QRect(kSidePanelLineX, below, 1, h - 1 - below), kPanelLine);

  // A short shadow under the band.
  QLinearGradient shadow(0, below, 0, below + 6);
  shadow.setColorAt(0, QColor(0, 0, 0, 90));
  shadow.setColorAt(1, QColor(0, 0, 0, 0));
  // Drawn after the panel, so that it falls across both panel and work area.
  p.fillRect(QRect(1, below, w - 2, 6), shadow);

  // The one-pixel frame along the edges, at any pixel ratio.
  for (const QRect& edge : {QRect(0, 0, w, 1), QRect(0, h - 1, w, 1), QRect(0, 0, 1, h),
                            QRect(w - 1, 0, 1, h)}) {
    p.fillRect(edge, kFrame);
  }
  return skin;
}

QPixmap PaintPlate(bool white, qreal dpr) {
  QPixmap plate = Canvas(QSize(106, 26), dpr);
  plate.fill(Qt::transparent);
  QPainter p(&plate);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient face(0, 0, 0, 26);
  if (white) {
    face.setColorAt(0, QColor(0xff, 0xff, 0xff));
    face.setColorAt(1, QColor(0xf2, 0xf2, 0xee));
  } else {
    face.setColorAt(0, QColor(0xe4, 0xe4, 0xe0));
    face.setColorAt(1, QColor(0xc8, 0xc8, 0xc2));
  }
  p.setPen(QPen(QColor(0x84, 0x84, 0x7e), 1));
  p.setBrush(face);
  // The half-pixel inset centres the one-pixel pen inside the image; at 0 the outer half of the
  // outline would be cut off.
  p.drawRoundedRect(QRectF(0.5, 0.5, 105, 25), 7, 7);
  return plate;
}

QPixmap PaintCaptionGlyph(CaptionGlyph glyph, qreal dpr) {
  QPixmap pixmap = Canvas(QSize(16, 16), dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap));
  switch (glyph) {
    case CaptionGlyph::kClose:
      p.drawLine(QPointF(4, 4), QPointF(12, 12));
      p.drawLine(QPointF(12, 4), QPointF(4, 12));
      break;
    case CaptionGlyph::kMinimise:
      p.drawLine(QPointF(4, 11), QPointF(12, 11));
      break;
    case CaptionGlyph::kHelp:
      p.setFont(SansFont(14, true));
      p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
      break;
  }
  return pixmap;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString name = QStringLiteral(":/icons/tarnwick-%1.png").arg(size);
    // Adding only files that exist keeps the icon null when there are none, which the fallback
    // below depends on.
    if (QFile::exists(name)) icon.addFile(name, QSize(size, size));
  }
  if (!icon.isNull()) return icon;
  for (const int size : {16, 32, 48}) icon.addPixmap(PaintIcon(size));
  return icon;
}

}  // namespace tarnwick::app
