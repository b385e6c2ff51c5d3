// The progress windows' bar and the setting of their texts from the
// engine's values. The bar only ever schedules a repaint, so the work that
// moves it pays for painting at most once per pump, never once per step.
#pragma once

#include <cstdint>
#include <string>

#include <QWidget>

class QLabel;

namespace tarnwick::app {

class CSmoothBar : public QWidget {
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
  int m_max = 100;
  int m_value = 0;
};

// Changes (and so repaints) the label only when its text changed.
void SetLabelText(QLabel* label, const std::string& text);

}  // namespace tarnwick::app
