#include "app/progress_bar_value.h"

#include <algorithm>
#include <climits>

#include <QLabel>
#include <QProgressBar>

namespace tarnwick::app {
namespace {
int Clamp(std::uint32_t v) { return static_cast<int>(std::min<std::uint32_t>(v, INT_MAX)); }
}  // namespace

void SetLabelText(QLabel* label, const std::string& text) {
  const QString value = QString::fromStdString(text);
  if (label->text() != value) label->setText(value);
}

void SetBarRange(QProgressBar* bar, std::uint32_t max) {
  // A range of 0..0 would turn the bar into a busy indicator; it stays empty.
  const int top = std::max(Clamp(max), 1);
  if (bar->minimum() != 0 || bar->maximum() != top) bar->setRange(0, top);
}

void SetBarPos(QProgressBar* bar, std::uint32_t pos) {
  const int value = std::min(Clamp(pos), bar->maximum());
  if (bar->value() != value) bar->setValue(value);
}

void StepBar(QProgressBar* bar) {
  if (bar->value() < bar->maximum()) bar->setValue(std::max(bar->value(), 0) + 1);
}

}  // namespace tarnwick::app
