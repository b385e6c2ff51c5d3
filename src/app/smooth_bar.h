// The progress windows' smooth bar: a sunken edge and a solid fill from the
// left. Drawn here rather than by the style, whose bars cost many times as
// much to paint; a change repaints only the strip between the old and the
// new end of the fill, and only when the fill moved by a pixel.
#pragma once

#include <cstdint>

#include "app/deferred_control.h"

namespace tarnwick::app {

class CSmoothBar : public CDeferredControl {
  Q_OBJECT

 public:
  explicit CSmoothBar(QWidget* parent = nullptr);

  int minimum() const { return 0; }
  int maximum() const { return m_max; }
  int value() const { return m_value; }
  // A range of 0..max (at least 1, so the bar never turns into a busy
  // indicator); the value is kept within it.
  void SetRange(std::uint32_t max);
  void SetPos(std::uint32_t pos);
  // One step forward, stopping at the end of the range.
  void Step();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect Inside() const;
  // Pixels of the inside filled for `value`.
  int FillWidth(int value) const;
  void Change(int max, int value);

  int m_max = 100;
  int m_value = 0;
};

}  // namespace tarnwick::app
