/*
 * Builds a JSON object by appending to one string: each field method writes the key through Key,
 * then its value, and returns the object so that calls can be chained. Keys are not checked for
 * duplicates.
 */
#include "cli/json_line.h"

#include <cstdio>

#include "platform/text.h"

namespace tarnwick {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = Utf8SequenceLength(text, i);
      if (length == 0) {
        out += "\\ufffd";
        // Skips one byte only, so a valid sequence right after the bad byte is still kept.
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out + "\"";
}

void JsonLine::Key(std::string_view key) {
  // The text starts as "{", so a length of 1 means no field yet and no comma.
  if (m_text.size() > 1) m_text += ",";
  m_text += JsonString(key) + ":";
}

JsonLine& JsonLine::Text(std::string_view key, std::string_view value) {
  Key(key);
  m_text += JsonString(value);
  return *this;
}

JsonLine& JsonLine::Number(std::string_view key, std::int64_t value) {
  Key(key);
  m_text += std::to_string(value);
  return *this;
}

JsonLine& JsonLine::Raw(std::string_view key, std::string_view json) {
  Key(key);
  // Nothing is checked or escaped, so malformed `json` spoils the whole line.
  m_text += json;
  return *this;
}

JsonLine& JsonLine::Real(std::string_view key, double value) {
  Key(key);
  char text[32];
  // Always three decimals: 1.5 is written as 1.500.
  std::snprintf(text, sizeof text, "%.3f", value);
  m_text += text;
  return *this;
}

}  // namespace tarnwick
