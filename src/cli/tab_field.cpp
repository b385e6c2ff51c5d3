/*
 * Escapes a field one character at a time; doubling the backslash keeps an escape distinct from
 * the same characters in the text.
 */
#include "cli/tab_field.h"

namespace tarnwick {

std::string TabField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace tarnwick
