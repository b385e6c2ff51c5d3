// Setting the progress windows' texts and bars from the engine's values:
// each call changes (and so repaints) a control only when its value changed.
#pragma once

#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;

namespace tarnwick::app {

void SetLabelText(QLabel* label, const std::string& text);
// A range of 0..max; positions beyond the int range are clamped.
void SetBarRange(QProgressBar* bar, std::uint32_t max);
void SetBarPos(QProgressBar* bar, std::uint32_t pos);
// One step forward, stopping at the end of the range.
void StepBar(QProgressBar* bar);

}  // namespace tarnwick::app
