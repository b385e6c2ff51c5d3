/*
 * Creates a dialog's controls at dialog-unit positions, then widens them where the font needs more
 * room than the layout gave. Most controls pass through Place, which also ties a waiting label to
 * the next focusable control, so the order of creation matters. FitTexts measures with NeededWidth
 * and grows controls into the free space beside them; FitTextsGrowing widens the owner by what is
 * still missing and fits again. Texts and fonts must be set before fitting, as the widths are
 * measured at that moment.
 */
#include "app/dialog_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QHash>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "app/app_style.h"
#include "app/link_label.h"

namespace tarnwick::app {
namespace {

constexpr int kIconSize = 32;  // icons keep their own size, as on the templates
constexpr int kMargin = 4;     // pixels kept free at the owner's edges
constexpr int kGap = 2;        // pixels kept between a widened text and its neighbour

// The text as drawn: a single '&' marks the mnemonic and is not shown.
QString ShownText(QString text) {
  // A doubled ampersand stands for a real one, so it is parked as \x01 while the single ones are
  // removed: "A && &B" becomes "A & B".
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

// Radio buttons and check boxes count too, since they derive from QAbstractButton.
bool IsTextControl(const QWidget* w) {
  return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w);
}

// Draws for a square of 32 pixels. The half-pixel coordinates let a one-pixel pen cover whole
// pixels instead of blurring over two.
void PaintDisc(QPainter& p, const QColor& tint, const QString& mark) {
  QRadialGradient g(QPointF(13, 12), 16);
  g.setColorAt(0, Qt::white);
  g.setColorAt(1, tint);
  p.setPen(QPen(tint.darker(160), 1));
  p.setBrush(g);
  p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(12.5, 12.5, 7, 7));
  // Four letters take a smaller face to stay inside the disc.
  QFont f = SansFont(mark.size() > 3 ? 7 : 9, true);
  p.setFont(f);
  p.setPen(tint.darker(250));
  p.drawText(QRectF(0, 19, 32, 12), Qt::AlignCenter, mark);
}

}  // namespace

CGroupIcon::CGroupIcon(GroupPicture picture, QWidget* parent)
    : QWidget(parent), m_picture(picture) {
  // The name carries the enum's number, so reordering GroupPicture changes the object names.
  setObjectName(QStringLiteral("icon%1").arg(static_cast<int>(picture)));
}

void CGroupIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  switch (m_picture) {
    case GroupPicture::Mp3:
      PaintDisc(p, QColor(70, 120, 200), QStringLiteral("MP3"));
      break;
    case GroupPicture::Ogg:
      PaintDisc(p, QColor(220, 140, 40), QStringLiteral("OGG"));
      break;
    case GroupPicture::Flac:
      PaintDisc(p, QColor(150, 90, 190), QStringLiteral("FLAC"));
      break;
    case GroupPicture::Opus:
      PaintDisc(p, QColor(40, 160, 160), QStringLiteral("OPUS"));
      break;
    case GroupPicture::Wav: {
      p.setPen(QPen(QColor(40, 110, 60), 1));
      p.setBrush(QColor(225, 245, 225));
      p.drawRoundedRect(QRectF(1.5, 4.5, 29, 23), 3, 3);
      QPainterPath wave;
      wave.moveTo(4, 16);
      for (int x = 4; x <= 28; ++x) {
        // A sine around the middle line y = 16 that fades to the right: the factor is 1 at x = 4
        // and 1 - 24 / 30 = 0.2 at x = 28. With at most 9 pixels either way it stays inside the
        // frame.
        const double amp = 9.0 * std::sin((x - 4) * 0.9) * (1.0 - (x - 4) / 30.0);
        wave.lineTo(x, 16 - amp);
      }
      // With the pale brush still set, drawPath would fill the open curve as if it were closed.
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor(30, 140, 50), 1.6));
      p.drawPath(wave);
      break;
    }
    case GroupPicture::Folder: {
      p.setPen(QPen(QColor(150, 110, 20), 1));
      p.setBrush(QColor(240, 200, 90));
      QPainterPath back;
      back.moveTo(2.5, 8.5);
      back.lineTo(11.5, 8.5);
      back.lineTo(14.5, 5.5);
      back.lineTo(28.5, 5.5);
      back.lineTo(28.5, 26.5);
      back.lineTo(2.5, 26.5);
      back.closeSubpath();
      p.drawPath(back);
      // The front is drawn after the back so that it covers the lower part.
      p.setBrush(QColor(250, 222, 130));
      QPainterPath front;
      front.moveTo(2.5, 26.5);
      front.lineTo(6.5, 12.5);
      front.lineTo(30.5, 12.5);
      front.lineTo(28.5, 26.5);
      front.closeSubpath();
      p.drawPath(front);
      break;
    }
    case GroupPicture::Tag: {
      p.setPen(QPen(QColor(140, 60, 30), 1));
      p.setBrush(QColor(245, 190, 150));
      QPainterPath tag;
      tag.moveTo(3.5, 14.5);
      tag.lineTo(14.5, 3.5);
      tag.lineTo(28.5, 3.5);
      tag.lineTo(28.5, 17.5);
      tag.lineTo(17.5, 28.5);
      tag.closeSubpath();
      p.drawPath(tag);
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(21, 7, 4.5, 4.5));
      p.setPen(QPen(QColor(140, 60, 30), 1.4));
      p.drawLine(QPointF(11, 17), QPointF(17, 11));
      p.drawLine(QPointF(14, 20), QPointF(20, 14));
      break;
    }
    case GroupPicture::Sound: {
      p.setPen(QPen(QColor(60, 60, 70), 1));
      p.setBrush(QColor(120, 125, 140));
      QPainterPath speaker;
      speaker.moveTo(3.5, 12.5);
      speaker.lineTo(9.5, 12.5);
      speaker.lineTo(16.5, 5.5);
      speaker.lineTo(16.5, 26.5);
      speaker.lineTo(9.5, 19.5);
      speaker.lineTo(3.5, 19.5);
      speaker.closeSubpath();
      p.drawPath(speaker);
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor(40, 90, 180), 1.6));
      // Angles are in sixteenths of a degree from three o'clock: starting at -50 and spanning 100
      // degrees, the arc opens evenly to the right.
      p.drawArc(QRectF(14, 10, 8, 12), -50 * 16, 100 * 16);
      p.drawArc(QRectF(13, 6, 14, 20), -50 * 16, 100 * 16);
      p.drawArc(QRectF(12, 2, 18, 28), -50 * 16, 100 * 16);
      break;
    }
  }
}

// The label is remembered so that FitTexts can start the line behind its text.
CEtchedLine::CEtchedLine(QWidget* label, QWidget* parent) : QWidget(parent), m_label(label) {}

void CEtchedLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::Dark));
  p.drawLine(0, 0, width() - 1, 0);
  p.setPen(palette().color(QPalette::Light));
  p.drawLine(0, 1, width() - 1, 1);
}

void DialogTemplate::Place(QWidget* w, int id, int x, int y, int cx, int cy) {
  if (id != 0) w->setObjectName(QString::number(id));
  w->setGeometry(DluRect(x, y, cx, cy));
  // The first focusable control placed after a label with a mnemonic becomes its buddy. Plain
  // labels take no focus and are passed over, and clearing the pointer keeps later controls from
  // taking the buddy away.
  if (m_pendingBuddy && w->focusPolicy() != Qt::NoFocus) {
    m_pendingBuddy->setBuddy(w);
    m_pendingBuddy = nullptr;
  }
}

QLabel* DialogTemplate::Label(const QString& text, int x, int y, int w, int h, int id) {
  auto* label = new QLabel(text, m_owner);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setContentsMargins(0, 0, 0, 0);
  // A static text of several lines wraps its words.
  label->setWordWrap(h > 8);
  Place(label, id, x, y, w, h);
  // Set after Place, and a newer label replaces one still waiting, so a label has to be created
  // before its own control and ahead of the next such label.
  if (text.contains(QLatin1Char('&'))) m_pendingBuddy = label;
  return label;
}

QLabel* DialogTemplate::GroupLabel(const QString& text, int x, int y, int w, int h, int lineX,
                                   int lineY, int lineW) {
  QLabel* label = Label(text, x, y, w, h);
  auto* line = new CEtchedLine(label, m_owner);
  const QRect r = DluRect(lineX, lineY, lineW, 1);
  // paintEvent draws a dark row above a light one and needs 2 pixels; the converted height would
  // be 1 * 13 / 8 = 1.
  line->setGeometry(r.x(), r.y(), r.width(), 2);
  return label;
}

CGroupIcon* DialogTemplate::Icon(GroupPicture picture, int x, int y) {
  auto* icon = new CGroupIcon(picture, m_owner);
  // Place is left out because the size is in pixels, so a waiting label keeps waiting for the next
  // control.
  icon->setGeometry(DluX(x), DluY(y), kIconSize, kIconSize);
  return icon;
}

QComboBox* DialogTemplate::DropList(int id, int x, int y, int w, int h) {
  auto* list = new QComboBox(m_owner);
  Place(list, id, x, y, w, h);
  // The template's height is that of the open list; the closed box takes
  // the height its font needs.
  const int closed = std::max(DluY(12), list->sizeHint().height());
  const int rowHeight = std::max(1, list->fontMetrics().height() + 2);
  // With h = 80, a closed box of 22 pixels and rows of 16, (130 - 22) / 16 gives 6 visible rows.
  // The outer max keeps one row when h is smaller than the closed box.
  list->setMaxVisibleItems(std::max(1, (DluY(h) - closed) / rowHeight));
  // Place gave the box the full height of the open list, so it is cut back here.
  list->resize(list->width(), closed);
  return list;
}

QLineEdit* DialogTemplate::Edit(int id, int x, int y, int w, int h, bool digitsOnly) {
  auto* edit = new QLineEdit(m_owner);
  if (digitsOnly) {
    // The pattern also matches empty text, so a blank edit passes here and is left to the code
    // that reads it. Signs and blanks cannot be typed.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  }
  Place(edit, id, x, y, w, h);
  return edit;
}

QRadioButton* DialogTemplate::Radio(int id, const QString& text, int x, int y, int w, int h) {
  auto* radio = new QRadioButton(text, m_owner);
  Place(radio, id, x, y, w, h);
  return radio;
}

QCheckBox* DialogTemplate::Check(int id, const QString& text, int x, int y, int w, int h) {
  auto* check = new QCheckBox(text, m_owner);
  Place(check, id, x, y, w, h);
  return check;
}

QPushButton* DialogTemplate::Button(int id, const QString& text, int x, int y, int w, int h) {
  auto* button = new QPushButton(text, m_owner);
  // Keeps a focused button from answering Enter by itself in a dialog; a default button has to be
  // set explicitly.
  button->setAutoDefault(false);
  Place(button, id, x, y, w, h);
  return button;
}

QSpinBox* DialogTemplate::Spin(int id, int x, int y, int w, int h, int min, int max) {
  auto* spin = new QSpinBox(m_owner);
  spin->setRange(min, max);
  Place(spin, id, x, y, w, h);
  return spin;
}

// Returns the pixel width at which the control shows its text uncut, or 0 for kinds it does not
// measure, which then pass as wide enough. QPushButton must be tested before QAbstractButton, its
// base class, or its own branch would not be reached.
int NeededWidth(const QWidget* control) {
  if (const auto* label = qobject_cast<const QLabel*>(control)) {
    if (label->wordWrap()) {
      // A wrapping text needs room for its longest word.
      int widest = 0;
      for (const QString& word : ShownText(label->text()).split(QRegularExpression("\\s+"))) {
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(word));
      }
      return widest;
    }
    // The huge rectangle is only there so as not to limit the text. Unlike horizontalAdvance, this
    // call honours line breaks and leaves out the mnemonic mark.
    const QRect r = label->fontMetrics().boundingRect(QRect(0, 0, 10000, 10000),
                                                      Qt::TextShowMnemonic, label->text());
    return r.width() + 1;
  }
  if (const auto* push = qobject_cast<const QPushButton*>(control)) {
    const int frame = push->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push);
    // Counts just the text and a margin on both sides, without the minimum width a style may build
    // into sizeHint.
    return push->fontMetrics().horizontalAdvance(ShownText(push->text())) + 2 * frame;
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
    return button->sizeHint().width();
  }
  if (const auto* list = qobject_cast<const QComboBox*>(control)) {
    // The closed box shows its longest row whole.
    QComboBox probe;
    // A temporary box is measured because sizeHint depends on the adjust policy, and the real
    // list's policy must stay unchanged.
    probe.setFont(list->font());
    probe.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (int row = 0; row < list->count(); ++row) probe.addItem(list->itemText(row));
    return probe.sizeHint().width();
  }
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(control)) {
    // Room for the widest value or special text, and the arrows.
    return spin->sizeHint().width();
  }
  return 0;
}

bool TextFits(const QWidget* control) {
  if (NeededWidth(control) > control->width()) return false;
  const QFontMetrics metrics = control->fontMetrics();
  if (const auto* label = qobject_cast<const QLabel*>(control)) {
    // The width test above only proves that the longest word fits, so the height at the present
    // width decides whether all the lines do.
    if (label->wordWrap()) return label->heightForWidth(label->width()) <= label->height();
    const QRect r =
        metrics.boundingRect(QRect(0, 0, 10000, 10000), Qt::TextShowMnemonic, label->text());
    return r.height() <= label->height();
  }
  return metrics.height() <= control->height();
}

namespace {

// Free room beside `r` among `children` other than `self`: the nearest edges
// of controls on the same rows to its left and right.
void FreeRoom(const QWidget* owner, const QList<QWidget*>& children, const QWidget* self,
              const QRect& r, int& leftLimit, int& rightLimit) {
  rightLimit = owner->width() - kMargin;
  leftLimit = kMargin;
  for (const QWidget* o : children) {
    // Etched lines are no obstacle, since FitTexts shortens them afterwards to make way for the
    // label.
    if (o == self || qobject_cast<const CEtchedLine*>(o)) continue;
    const QRect g = o->geometry();
    // Controls wholly above or below share no row with r and set no limit.
    if (g.bottom() < r.top() || g.top() > r.bottom()) continue;
    // The right limit is one past the last usable pixel, the left limit the first usable one. A
    // neighbour starting at 200 gives 198 on the right; one covering 10 to 49 gives 49 + 1 + 2 =
    // 52 on the left.
    if (g.left() > r.right()) rightLimit = std::min(rightLimit, g.left() - kGap);
    if (g.right() < r.left()) leftLimit = std::max(leftLimit, g.right() + 1 + kGap);
  }
}

}  // namespace

// Works in three passes over the direct children: widen what is too narrow, bring the texts of a
// column back into line, then shorten the etched lines. The result is the largest width the first
// pass could not find, or 0.
int FitTexts(QWidget* owner) {
  const QList<QWidget*> children = owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  int missing = 0;
  // Left edges moved, by the original left edge: texts of one column move
  // together so that they stay aligned.
  QMap<int, int> columnShift;
  // The second pass groups texts by where they stood before the first pass moved them, so those
  // positions are saved up front.
  QHash<const QWidget*, int> originalLeft;
  for (const QWidget* c : children) originalLeft.insert(c, c->x());
  for (QWidget* c : children) {
    // A link label fits itself to its text.
    const bool list = qobject_cast<QComboBox*>(c) || qobject_cast<QAbstractSpinBox*>(c);
    if ((!IsTextControl(c) && !list) || qobject_cast<CLinkLabel*>(c)) continue;
    const int need = NeededWidth(c);
    QRect r = c->geometry();
    if (need <= r.width()) continue;
    int leftLimit = 0, rightLimit = 0;
    // Measured from the current geometry, so a control widened earlier already takes room from the
    // later ones.
    FreeRoom(owner, children, c, r, leftLimit, rightLimit);
    // A list or number box grows only to the right; its label is on its left.
    if (list) leftLimit = r.left();
    // Grows to the right first and takes the rest on the left. A text at 100 to 149 needing 80,
    // with limits 60 and 160, gets right = min(180, 160) = 160 and left = max(80, 60) = 80. The
    // inner max and min keep a hemmed-in control from shrinking.
    const int right = std::min(r.left() + need, std::max(r.right() + 1, rightLimit));
    const int left = std::max(right - need, std::min(r.left(), leftLimit));
    // The largest move in a column counts for all of it; the text above records 20 for column 100.
    if (left < r.left()) columnShift[r.left()] = std::max(columnShift.value(r.left()), r.left() - left);
    r.setLeft(left);
    // right is one past the end, while QRect counts the last pixel itself.
    r.setRight(right - 1);
    c->setGeometry(r);
    missing = std::max(missing, need - r.width());
  }
  for (QWidget* c : children) {
    if (!IsTextControl(c)) continue;
    QRect r = c->geometry();
    const int original = originalLeft.value(c);
    if (!columnShift.contains(original)) continue;
    int leftLimit = 0, rightLimit = 0;
    FreeRoom(owner, children, c, r, leftLimit, rightLimit);
    // setLeft keeps the right edge, so the text widens instead of moving. With the shift of 20,
    // another label from column 100 now starts at 80, unless a neighbour on its left stops it
    // sooner.
    r.setLeft(std::max(leftLimit, original - columnShift.value(original)));
    c->setGeometry(r);
  }
  for (QWidget* c : children) {
    auto* line = qobject_cast<CEtchedLine*>(c);
    if (!line) continue;
    const QWidget* label = line->Label();
    // Worked out in the last pass because the label may have moved. The text's needed width
    // counts, not the label's own, which can be wider.
    const int textEnd = label->x() + NeededWidth(label) + kGap;
    QRect g = line->geometry();
    if (g.left() < textEnd) {
      // The line's right end stays in place, so it only gets shorter.
      g.setLeft(textEnd);
      line->setGeometry(g);
    }
  }
  return missing;
}

void FitTextsGrowing(QWidget* owner) {
  const int extra = FitTexts(owner);
  if (extra == 0) return;
  const int oldWidth = owner->width();
  // This fixes the width, so the user cannot change it afterwards.
  owner->setFixedWidth(oldWidth + extra);
  // What reached the old right margin keeps reaching the new one: controls
  // widen, push buttons move along with the buttons of their row.
  const QList<QWidget*> children = owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  QList<QWidget*> moving;
  for (QWidget* c : children) {
    // Only controls ending within 8 dialog units, 12 pixels, of the old edge follow it: at an old
    // width of 300, those that reach 288 or more.
    if (c->geometry().right() + 1 < oldWidth - DluX(8)) continue;
    if (qobject_cast<QPushButton*>(c)) moving << c;
    else c->resize(c->width() + extra, c->height());
  }
  QList<QWidget*> rowMates;
  for (QWidget* c : children) {
    if (!qobject_cast<QPushButton*>(c) || moving.contains(c)) continue;
    // A row is recognised by an equal y, so buttons meant to move together must share the same
    // top.
    const bool sameRow = std::any_of(moving.begin(), moving.end(),
                                     [c](const QWidget* m) { return m->y() == c->y(); });
    if (sameRow) rowMates << c;
  }
  // A button is in one of the two lists only, so it moves once, and the gaps within a row are
  // kept.
  for (QWidget* m : moving + rowMates) m->move(m->x() + extra, m->y());
  // The second run lets the texts use the room just gained. Its result is dropped, so the owner
  // grows at most once per call.
  FitTexts(owner);
}

void ApplyFont(QWidget* owner, const QFont& font) {
  owner->setFont(font);
  // A child with a font of its own would not take over the owner's, so it is set on each one. This
  // has to come before fitting, which measures with these fonts.
  for (QWidget* child : owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->setFont(font);
  }
}

// Sized in pixels, as the dialog-unit conversion is fixed in pixels too, so text and layout keep
// their proportion.
QFont DialogFont() { return SansFont(11); }

}  // namespace tarnwick::app
