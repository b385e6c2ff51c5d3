// Small helpers shared by the engine and the front ends.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace tarnwick {

// Lets the front end process its pending events during long work. The GUI
// sets a hook that drains its event queue; without a hook it does nothing.
void PumpMessages();
// Sets (or, with an empty function, clears) the hook PumpMessages calls.
void SetPumpHook(std::function<void()> hook);

// The text after the last '/' of `path`, or the whole path when it has none.
std::string_view FileNamePart(std::string_view path);

// The text from the last '.' of the file-name part to the end, dot included;
// empty when the file-name part has no dot.
std::string_view FileExtension(std::string_view path);

}  // namespace tarnwick
