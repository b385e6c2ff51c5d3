// Small helpers shared by the engine and the front ends.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace tarnwick {

// The text after the last '/' of `path`, or the whole path when it has none.
std::string_view FileNamePart(std::string_view path);

// The text from the last '.' of the file-name part to the end, dot included;
// empty when the file-name part has no dot.
std::string_view FileExtension(std::string_view path);

}  // namespace tarnwick
