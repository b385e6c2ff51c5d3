/*
 * Measures, cuts, converts and compares text one byte or one UTF-8 sequence at a time.
 * SequenceLength judges the bytes at a position, and the validating and converting loops advance
 * by its result; a result of 0 means a bad byte, which they reject or replace. DecodeAt checks
 * nothing itself and depends on a length found that way. No state is kept between calls.
 */
#include "platform/text.h"

#include <cstdint>

namespace tarnwick {
namespace {

// Needs i < text.size(), since the first byte is read unchecked; Utf8SequenceLength adds that
// check for outside callers. Continuation bytes are read only after `left` shows that they exist,
// so C3 A9 gives 2 while C3 as the last byte gives 0.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t b0 = byte(i);
  const std::size_t left = text.size() - i;
  const auto cont = [&](std::size_t k) { return (byte(i + k) & 0xC0) == 0x80; };
  if (b0 < 0x80) return 1;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
  if (b0 >= 0xC2 && b0 <= 0xDF) return (left >= 2 && cont(1)) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3 || !cont(1) || !cont(2)) return 0;
    const std::uint8_t b1 = byte(i + 1);
    if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
    if (b0 == 0xED && b1 > 0x9F) return 0;  // surrogates
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4 || !cont(1) || !cont(2) || !cont(3)) return 0;
    const std::uint8_t b1 = byte(i + 1);
    if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
    if (b0 == 0xF4 && b1 > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// `len` must be a nonzero result of SequenceLength for the same position, as the default case
// reads four bytes. C3 A9 with length 2 gives (0x03 << 6) | 0x29 = 0xE9.
std::uint32_t DecodeAt(std::string_view text, std::size_t i, std::size_t len) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[i + k]); };
  switch (len) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
    case 3: return ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
    default:
      return ((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) |
             (byte(3) & 0x3Fu);
  }
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  return i < text.size() ? SequenceLength(text, i) : 0;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = SequenceLength(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // text[end] is the first byte cut off, and it exists because the text is longer than maxBytes.
  // For 61 C3 A9 and a limit of 2, text[2] is a continuation byte, so end drops to 1 and only 61
  // is kept.
  std::size_t end = maxBytes;
  // Step back over continuation bytes so the cut falls between characters.
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string Utf8ToLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = SequenceLength(text, i);
    if (len == 0) {
      // Moving on by a single byte lets a good sequence right after the bad byte still be
      // recognised.
      out.push_back('?');
      ++i;
      continue;
    }
    const std::uint32_t cp = DecodeAt(text, i, len);
    out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
    i += len;
  }
  return out;
}

std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      // The top two bits go into the lead byte and the low six into the second: E9 becomes C3 A9.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ShownForm(std::string_view text) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  bool lastReplaced = false;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = SequenceLength(text, i);
    // A U+FFFD already in the text counts as a replacement too, so FF followed by a real U+FFFD
    // yields one mark, not two.
    const bool replaced = len == 0 || text.substr(i, len) == kReplacement;
    if (len == 0) len = 1;
    if (replaced) {
      if (!lastReplaced) out += kReplacement;
    } else {
      out.append(text, i, len);
    }
    lastReplaced = replaced;
    i += len;
  }
  return out;
}

}  // namespace tarnwick
