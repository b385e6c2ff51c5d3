/*
 * Turns arbitrary bytes into printable one-line text and back. One escaping loop serves both the
 * quoted form and the form for messages, which differ in whether backslash and quote are escaped
 * and whether the length is limited. TextValueForm() chooses between plain and quoted, and
 * ParseTextValue() tells them apart by the first character, so a text that starts with a quote has
 * to be quoted.
 */
#include "platform/quoted_text.h"

#include <cstdint>

#include "platform/text.h"

namespace tarnwick {
namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// Appends `text` with control bytes, DEL and bytes outside well-formed
// UTF-8 as \xHH, and '\\' and '"' escaped when `quotes` is set. Stops before
// a character that would take the output past `maxBytes`; returns how many
// bytes of `text` were taken.
std::size_t AppendEscaped(std::string& out, std::string_view text, bool quotes,
                          std::size_t maxBytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  const std::size_t start = out.size();
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t len = Utf8SequenceLength(text, i);
    const bool hex = len == 0 || IsControl(c);
    const bool escaped = quotes && (c == '\\' || c == '"');
    // The cost is counted before anything is written, so no escape or character is split at the
    // limit. With 3 bytes of room left, the byte 0x07 needs 4 and is left out whole.
    const std::size_t adds = hex ? 4 : len + (escaped ? 1 : 0);
    if (out.size() - start + adds > maxBytes) break;
    if (hex) {
      out += "\\x";
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 0x0F]);
      ++i;
      continue;
    }
    if (escaped) out.push_back('\\');
    out.append(text.substr(i, len));
    i += len;
  }
  return i;
}

}  // namespace

void AppendQuotedText(std::string& out, std::string_view text) {
  out.push_back('"');
  AppendEscaped(out, text, true, std::string::npos);
  out.push_back('"');
}

std::string ShownText(std::string_view text, std::size_t maxBytes) {
  std::string out;
  // The limit applies to the escaped form and the dots come on top: "abcd" with a limit of 3 gives
  // "abc...", 6 bytes.
  if (AppendEscaped(out, text, false, maxBytes) < text.size()) out += "...";
  return out;
}

bool ParseQuotedText(std::string_view& s, std::string& out, std::string* error) {
  if (s.empty() || s.front() != '"') return Fail(error, "a quoted text must start with \"");
  // Built apart from `out`, so a failure further on leaves the caller's text as it was.
  std::string text;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      out = std::move(text);
      return true;
    }
    if (c != '\\') {
      text.push_back(c);
      continue;
    }
    if (i + 1 >= s.size()) break;
    const char e = s[++i];
    if (e == '\\' || e == '"') {
      text.push_back(e);
    } else if (e == 'x' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      // \x4A gives 4 * 16 + 10 = 74, one byte; the step of 2 then leaves the loop on the last
      // digit.
      text.push_back(static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2])));
      i += 2;
    } else {
      return Fail(error, "a quoted text knows only the escapes \\\\, \\\" and \\xHH");
    }
  }
  return Fail(error, "a quoted text has no closing \"");
}

std::string TextValueForm(std::string_view text) {
  bool plain =
      text.empty() || (text.front() != ' ' && text.front() != '\t' && text.front() != '"' &&
                       text.back() != ' ' && text.back() != '\t' && IsValidUtf8(text));
  // A tab inside the text forces quoting and becomes \x09; a quote inside it does not.
  for (std::size_t i = 0; plain && i < text.size(); ++i) {
    if (IsControl(static_cast<unsigned char>(text[i]))) plain = false;
  }
  if (plain) return std::string(text);
  std::string out;
  AppendQuotedText(out, text);
  return out;
}

bool ParseTextValue(std::string_view value, std::string& out, std::string* error) {
  if (value.empty() || value.front() != '"') {
    out.assign(value);
    return true;
  }
  std::string text;
  if (!ParseQuotedText(value, text, error)) return false;
  // `value` is this function's own view, now just past the closing quote. For "a" b it still holds
  // the blank and the b, so the value is refused.
  if (!value.empty()) return Fail(error, "nothing may follow the closing quote");
  out = std::move(text);
  return true;
}

}  // namespace tarnwick
