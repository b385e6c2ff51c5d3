// One JSON object on one line, built field by field, for --json. Texts are
// escaped; a byte that is not UTF-8 (a file name may hold one) becomes
// U+FFFD, as JSON holds only Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

class JsonLine {
 public:
  JsonLine& Text(std::string_view key, std::string_view value);
  JsonLine& Number(std::string_view key, std::int64_t value);
  JsonLine& Real(std::string_view key, double value);
  // `json` as it is: an object or array built by the caller.
  JsonLine& Raw(std::string_view key, std::string_view json);
  // The object, with its closing brace.
  std::string Finish() const { return m_text + "}"; }

 private:
  void Key(std::string_view key);
  std::string m_text = "{";
};

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

}  // namespace tarnwick
