/*
 * Stores window rectangles and list column widths as comma-separated integers in one section of a
 * store, and moves a rectangle so that a window with its frame lies within a screen area. Reading
 * refuses a malformed value as a whole, leaving the caller without a stored one. The fitting
 * functions work on rectangles without the frame and take the frame's size separately.
 */
#include "app/window_placement.h"

#include <algorithm>
#include <string>

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

namespace tarnwick::app {
namespace {

constexpr const char kSection[] = "Window";

// The integers of a comma-separated text; empty when one is not a number.
std::vector<int> Numbers(const std::string& text) {
  std::vector<int> numbers;
  for (const QString& part : QString::fromStdString(text).split(',')) {
    bool ok = false;
    const int n = part.trimmed().toInt(&ok);
    // An empty text splits into one empty part, so it is refused here too.
    if (!ok) return {};
    numbers.push_back(n);
  }
  return numbers;
}

std::string Joined(const std::vector<int>& numbers) {
  std::string text;
  for (const int n : numbers) text += (text.empty() ? "" : ",") + std::to_string(n);
  return text;
}

}  // namespace

std::optional<QRect> WindowPlacement::Geometry(const char* name) const {
  std::vector<StoreEntry> entries;
  if (!m_store.ReadSection(kSection, entries)) return std::nullopt;
  std::optional<QRect> found;
  for (const StoreEntry& e : entries) {
    if (QString::fromStdString(e.name).compare(QLatin1String(name), Qt::CaseInsensitive) != 0) {
      continue;
    }
    const std::vector<int> n = Numbers(e.value);
    // A later entry of the same name replaces an earlier one, even with nothing when malformed.
    // Only the size must be positive; x and y may be negative, as on a screen left of the primary
    // one.
    found = n.size() == 4 && n[2] > 0 && n[3] > 0
                ? std::optional<QRect>(QRect(n[0], n[1], n[2], n[3]))
                : std::nullopt;
  }
  return found;
}

void WindowPlacement::SetGeometry(const char* name, const QRect& g) {
  m_store.WriteValues(kSection, {{name, Joined({g.x(), g.y(), g.width(), g.height()})}});
}

std::vector<int> WindowPlacement::ColumnWidths() const {
  std::vector<StoreEntry> entries;
  if (!m_store.ReadSection(kSection, entries)) return {};
  std::vector<int> widths;
  for (const StoreEntry& e : entries) {
    if (QString::fromStdString(e.name).compare(QLatin1String(kListColumns), Qt::CaseInsensitive) ==
        0) {
      widths = Numbers(e.value);
    }
  }
  // One width of zero or less drops the whole list.
  if (std::any_of(widths.begin(), widths.end(), [](int w) { return w <= 0; })) return {};
  return widths;
}

void WindowPlacement::SetColumnWidths(const std::vector<int>& widths) {
  m_store.WriteValues(kSection, {{kListColumns, Joined(widths)}});
}

QRect FitIntoAreas(const QRect& wanted, const QList<QRect>& areas, const QSize& frame) {
  if (areas.isEmpty()) return wanted;
  QRect area = areas.front();
  // Starting at -1 lets the first area win even without overlap; on a tie the earlier one stays.
  int best = -1;
  for (const QRect& a : areas) {
    const QRect common = a.intersected(wanted);
    const int overlap = common.isEmpty() ? 0 : common.width() * common.height();
    if (overlap > best) {
      best = overlap;
      area = a;
    }
  }
  const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
  const QSize size = wanted.size().boundedTo(room);
  // The frame's top-left corner inside the area; its title bar at the top.
  const int left = frame.width() / 2, top = frame.height() - frame.width() / 2;
  // For an area of 1920 by 1080 at 0, 0 and a frame of 8 by 40, left is 4 and top 36: an 800 by
  // 600 window wanted at 1500, -10 goes to 1116, 36. The inner max keeps the upper bound from
  // falling below the lower in an area too small for the frame.
  const int x = std::clamp(wanted.x(), area.left() + left,
                           std::max(area.left() + left, area.right() + 1 - size.width() - left));
  const int y = std::clamp(wanted.y(), area.top() + top,
                           std::max(area.top() + top, area.bottom() + 1 - size.height() - left));
  return QRect(QPoint(x, y), size);
}

QList<QRect> AvailableAreas() {
  QList<QRect> areas;
  for (const QScreen* s : QGuiApplication::screens()) areas << s->availableGeometry();
  return areas;
}

QSize FrameExtra(const QWidget* window) {
  const QSize told = window->frameGeometry().size() - window->geometry().size();
  // Before the window manager has framed the window both rectangles are equal, and the difference
  // is zero.
  if (told.width() > 0 || told.height() > 0) return told;
  if (window->windowFlags() & Qt::FramelessWindowHint) return QSize(0, 0);
  // Not framed yet: a title bar and thin borders of a common window manager.
  const int title = window->fontMetrics().height() * 2;
  return QSize(8, title + 4);
}

void KeepOnScreen(QWidget* window) {
  const QScreen* screen = window->screen();
  if (screen == nullptr) return;
  const QRect fitted =
      FitIntoAreas(window->geometry(), {screen->availableGeometry()}, FrameExtra(window));
  if (fitted != window->geometry()) window->setGeometry(fitted);
}

}  // namespace tarnwick::app
