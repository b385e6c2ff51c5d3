/*
 * Draws the menu pictures with QPainter calls on a transparent pixmap, so no image resource is
 * loaded. PaintMenuImage prepares the pixmap and an antialiasing painter, then a switch passes the
 * painter to one of the helpers above it; MenuIcon wraps the result in a QIcon. The helpers share
 * nothing but that painter and set the pen and brush they need, because earlier settings stay in
 * force. Coordinates are pixels in the 16 × 15 area; those ending in .5 lie on pixel centres,
 * where a one-pixel line fills whole pixels.
 */
#include "app/menu_images.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <utility>

namespace tarnwick::app {
namespace {

// Both colours come from the caller, so one shape serves the blue and the red picture. The tip
// lies at y 7.5, halfway between the corners at 2 and 13.
void PaintPlay(QPainter& p, const QColor& fill, const QColor& edge) {
  const QPolygonF triangle{QPointF(4.5, 2.0), QPointF(13.5, 7.5), QPointF(4.5, 13.0)};
  p.setPen(QPen(edge, 1.0));
  p.setBrush(fill);
  p.drawPolygon(triangle);
}

// A white "?" centred in `box`, drawn as a path so it needs no text layout.
void PaintQuestionMark(QPainter& p, const QRectF& box, const QColor& colour) {
  QFont font;
  // Both callers pass a box 10 high, which gives a 10-pixel font. A box less than one pixel high
  // would truncate to 0, a size QFont does not accept.
  font.setPixelSize(static_cast<int>(box.height()));
  font.setBold(true);
  QPainterPath path;
  path.addText(0, 0, font, QStringLiteral("?"));
  // addText puts the baseline at the origin, so the glyph's place depends on the font. Measuring
  // the outline and moving its centre onto the box's centre makes the result independent of font
  // metrics.
  const QRectF bounds = path.boundingRect();
  path.translate(box.center() - bounds.center());
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPath(path);
}

void PaintOpenFolder(QPainter& p) {
  const QColor edge(128, 96, 16);
  p.setPen(QPen(edge, 1.0));
  p.setBrush(QColor(224, 176, 48));
  // Back of the folder with its tab.
  p.drawPolygon(QPolygonF{QPointF(0.5, 3.5), QPointF(5.5, 3.5), QPointF(6.5, 4.5),
                          QPointF(12.5, 4.5), QPointF(12.5, 13.5), QPointF(0.5, 13.5)});
  // The opened front flap.
  p.setBrush(QColor(252, 220, 100));
  // Painted after the back so that it covers the lower part; both shapes share the bottom edge at
  // y 13.5.
  p.drawPolygon(QPolygonF{QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(12.5, 13.5),
                          QPointF(0.5, 13.5)});
}

void PaintRedCross(QPainter& p) {
  // Two passes make a rimmed cross: the dark stroke is 4.0 wide and the bright one 2.4, which
  // leaves 0.8 of dark on each side. Both diagonals are drawn in one colour before the next, or a
  // dark rim would cut through the bright crossing.
  for (const auto& [colour, width] : {std::pair{QColor(128, 0, 0), 4.0}, std::pair{QColor(224, 32, 32), 2.4}}) {
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.0), QPointF(12.5, 12.0));
    p.drawLine(QPointF(12.5, 3.0), QPointF(3.5, 12.0));
  }
}

void PaintHelpPage(QPainter& p) {
  // A page with a folded corner and a blue question mark.
  p.setPen(QPen(QColor(96, 96, 96), 1.0));
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygonF{QPointF(2.5, 0.5), QPointF(10.5, 0.5), QPointF(13.5, 3.5),
                          QPointF(13.5, 14.5), QPointF(2.5, 14.5)});
  // The page outline already has the slanted edge of the corner; these two lines close the
  // triangle of the fold.
  p.drawPolyline(QPolygonF{QPointF(10.5, 0.5), QPointF(10.5, 3.5), QPointF(13.5, 3.5)});
  PaintQuestionMark(p, QRectF(3.5, 4.0, 9.0, 10.0), QColor(16, 64, 200));
}

void PaintGlobe(QPainter& p) {
  const QRectF ball(1.0, 0.5, 14.0, 14.0);
  p.setPen(QPen(QColor(16, 48, 128), 1.0));
  p.setBrush(QColor(64, 128, 232));
  p.drawEllipse(ball);
  QPainterPath clip;
  // The clip lies half a pixel inside the ball, where the inner edge of the one-pixel outline
  // runs, so land and grid lines cannot paint over the outline. The save and restore pair keeps
  // the clip from outlasting this part.
  clip.addEllipse(ball.adjusted(0.5, 0.5, -0.5, -0.5));
  p.save();
  p.setClipPath(clip);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(56, 168, 64));
  p.drawEllipse(QRectF(2.0, 2.0, 6.0, 5.0));
  p.drawEllipse(QRectF(8.0, 6.0, 6.0, 7.0));
  // Alpha 160 lets land and sea show through the grid lines.
  p.setPen(QPen(QColor(200, 224, 255, 160), 0.8));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(5.0, 0.5, 6.0, 14.0));
  p.drawLine(QPointF(1.0, 7.5), QPointF(15.0, 7.5));
  p.restore();
}

void PaintPersonArrow(QPainter& p) {
  p.setPen(QPen(QColor(96, 56, 24), 1.0));
  p.setBrush(QColor(240, 196, 148));
  p.drawEllipse(QRectF(2.5, 0.5, 5.0, 5.0));
  p.setBrush(QColor(48, 96, 200));
  p.setPen(QPen(QColor(16, 40, 112), 1.0));
  QPainterPath body;
  body.moveTo(0.5, 14.5);
  body.lineTo(0.5, 10.0);
  // Both control points are at y 6.5, but the curve only rises to about 7.4 at its middle, which
  // leaves a gap below the head that ends at 5.5.
  body.cubicTo(0.5, 6.5, 9.5, 6.5, 9.5, 10.0);
  body.lineTo(9.5, 14.5);
  body.closeSubpath();
  p.drawPath(body);
  // The arrow pointing away from the person.
  p.setPen(QPen(QColor(0, 96, 0), 1.0));
  p.setBrush(QColor(48, 176, 48));
  p.drawPolygon(QPolygonF{QPointF(8.5, 3.5), QPointF(11.5, 3.5), QPointF(11.5, 1.0),
                          QPointF(15.5, 5.0), QPointF(11.5, 9.0), QPointF(11.5, 6.5),
                          QPointF(8.5, 6.5)});
}

void PaintLetter(QPainter& p) {
  const QRectF envelope(0.5, 2.5, 15.0, 10.0);
  p.setPen(QPen(QColor(96, 96, 96), 1.0));
  p.setBrush(QColor(252, 252, 240));
  p.drawRect(envelope);
  p.drawPolyline(QPolygonF{envelope.topLeft(), QPointF(8.0, 8.5), envelope.topRight()});
  p.setPen(QPen(QColor(160, 160, 160), 1.0));
  // The lower folds stop just under the flap: at x 6 the flap's edge is at y 6.9 and the fold ends
  // at 7.5, so the lines do not cross.
  p.drawLine(envelope.bottomLeft(), QPointF(6.0, 7.5));
  p.drawLine(envelope.bottomRight(), QPointF(10.0, 7.5));
}

void PaintTick(QPainter& p) {
  const QPolygonF tick{QPointF(2.0, 8.0), QPointF(6.0, 12.0), QPointF(14.0, 3.0)};
  p.setBrush(Qt::NoBrush);
  // The same two-pass rim as the red cross, here 0.9 on each side. The round join keeps the corner
  // at (6, 12) from growing a pointed mitre.
  p.setPen(QPen(QColor(0, 96, 0), 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(tick);
  p.setPen(QPen(QColor(40, 184, 40), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(tick);
}

void PaintQuestionBall(QPainter& p) {
  p.setPen(QPen(QColor(16, 48, 128), 1.0));
  p.setBrush(QColor(40, 96, 216));
  p.drawEllipse(QRectF(1.0, 0.5, 14.0, 14.0));
  // The box is centred on (8, 7.5), the centre of the ball, so changing one rectangle means
  // changing the other.
  PaintQuestionMark(p, QRectF(4.0, 2.5, 8.0, 10.0), Qt::white);
}

}  // namespace

QPixmap PaintMenuImage(MenuImage image) {
  QPixmap pixmap(MenuImageSize());
  // A new pixmap has undefined content, so it is cleared first, and before the painter opens,
  // since Qt refuses to fill a pixmap that is being painted on.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // There is no default branch, which lets the compiler warn when an enumerator is added without a
  // picture. A value outside the enumeration gives an empty transparent pixmap.
  switch (image) {
    case MenuImage::OpenFolder: PaintOpenFolder(p); break;
    case MenuImage::RedCross: PaintRedCross(p); break;
    case MenuImage::BluePlay: PaintPlay(p, QColor(40, 96, 232), QColor(16, 40, 128)); break;
    case MenuImage::RedPlay: PaintPlay(p, QColor(224, 40, 40), QColor(120, 0, 0)); break;
    case MenuImage::HelpPage: PaintHelpPage(p); break;
    case MenuImage::Globe: PaintGlobe(p); break;
    case MenuImage::PersonArrow: PaintPersonArrow(p); break;
    case MenuImage::Letter: PaintLetter(p); break;
    case MenuImage::Tick: PaintTick(p); break;
    case MenuImage::QuestionMark: PaintQuestionBall(p); break;
  }
  return pixmap;
}

QIcon MenuIcon(MenuImage image) { return QIcon(PaintMenuImage(image)); }

}  // namespace tarnwick::app
