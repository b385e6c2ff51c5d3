// One field of tarnwick-cli's tab-separated output: a file name may hold a
// tab or a line break, which would split the line, so those and the
// backslash are written as \t, \n and \\ (a carriage return as \r).
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

std::string TabField(std::string_view text);

}  // namespace tarnwick
