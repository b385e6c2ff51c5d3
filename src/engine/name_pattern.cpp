#include "engine/name_pattern.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "engine/tag_rules.h"
#include "platform/temp_target.h"
#include "platform/text.h"

namespace tarnwick {
namespace {

constexpr const char* kPlaceholders[] = {"artist", "albumartist", "album", "title", "track",
                                         "disc",   "year",        "genre", "filename"};

bool IsPlaceholder(std::string_view name) {
  for (const char* p : kPlaceholders) {
    if (EqualsIgnoreAsciiCase(name, p)) return true;
  }
  return false;
}

// Text that only separates two values: spaces and punctuation.
bool IsSeparator(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (std::string_view(" -_.,;:~+&|").find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool Trimmed(char c) { return c == '.' || c == ' '; }

// Leading dots and spaces and trailing dots and spaces off.
std::string Trim(std::string text) {
  std::size_t end = text.size();
  while (end > 0 && Trimmed(text[end - 1])) --end;
  std::size_t start = 0;
  while (start < end && Trimmed(text[start])) ++start;
  return text.substr(start, end - start);
}

// A part cut to `maxBytes` between characters, and trimmed again.
std::string Cut(const std::string& text, std::size_t maxBytes) {
  return Trim(std::string(Utf8Prefix(text, maxBytes)));
}

// The number of a "3" or "3/12" field, or 0.
std::int64_t NumberOf(const TagSet& tags, std::string_view key) {
  const std::int64_t n = LeadingInteger(tags.First(key));
  return n > 0 ? n : 0;
}

// The value of one placeholder, made safe; empty when it gives nothing.
std::string ValueOf(std::string_view name, const TagSet& tags, std::string_view fileName) {
  const auto text = [&tags](std::string_view key) { return SafeNamePart(tags.First(key)); };
  const auto orElse = [](std::string value, std::string fallback) {
    return value.empty() ? fallback : value;
  };
  const std::string file = SafeNamePart(fileName);
  if (name == "artist") return orElse(text("ARTIST"), "Unknown Artist");
  if (name == "albumartist") {
    return orElse(text("ALBUMARTIST"), orElse(text("ARTIST"), "Unknown Artist"));
  }
  if (name == "album") return orElse(text("ALBUM"), "Unknown Album");
  if (name == "title") return orElse(text("TITLE"), orElse(file, "Unknown Title"));
  if (name == "filename") return file;
  if (name == "track" || name == "disc") {
    const std::int64_t n = NumberOf(tags, name == "track" ? "TRACKNUMBER" : "DISCNUMBER");
    if (n == 0) return std::string();
    char digits[24];
    std::snprintf(digits, sizeof digits, name == "track" ? "%02lld" : "%lld",
                  static_cast<long long>(n));
    return digits;
  }
  if (name == "year") {
    // A date such as "2004-05-01" gives its year.
    const std::string date = text("DATE");
    if (date.size() >= 4 && date.find_first_not_of("0123456789") >= 4) return date.substr(0, 4);
    return date;
  }
  return text("GENRE");
}

}  // namespace

std::string SafeNamePart(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '/' || c < 0x20 || c == 0x7F) {
      out += '_';
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += '_';  // a C1 control character, U+0080 to U+009F
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return Trim(std::move(out));
}

NamePattern::NamePattern(std::string_view pattern) {
  std::size_t start = 0;
  while (start <= pattern.size()) {
    auto slash = pattern.find('/', start);
    if (slash == std::string_view::npos) slash = pattern.size();
    const std::string_view part = pattern.substr(start, slash - start);
    std::vector<Token> tokens;
    std::string literal;
    for (std::size_t i = 0; i < part.size();) {
      const auto close = part[i] == '<' ? part.find('>', i) : std::string_view::npos;
      if (close != std::string_view::npos && IsPlaceholder(part.substr(i + 1, close - i - 1))) {
        if (!literal.empty()) tokens.push_back({false, std::move(literal)});
        literal.clear();
        const std::string name = AsciiLower(part.substr(i + 1, close - i - 1));
        if (name != "filename") m_needsTags = true;
        tokens.push_back({true, name});
        i = close + 1;
      } else {
        literal += part[i++];
      }
    }
    if (!literal.empty()) tokens.push_back({false, std::move(literal)});
    m_parts.push_back(std::move(tokens));
    start = slash + 1;
  }
  // A pattern of nothing but slashes or spaces names nothing.
  bool any = false;
  for (const auto& tokens : m_parts) any = any || !tokens.empty();
  if (!any) m_parts.clear();
}

std::vector<std::string> NamePattern::Expand(const TagSet& tags, std::string_view fileName,
                                             std::size_t nameMax) const {
  std::vector<std::string> out;
  for (std::size_t p = 0; p < m_parts.size(); ++p) {
    const std::vector<Token>& tokens = m_parts[p];
    std::vector<std::string> texts;
    std::vector<bool> dropped(tokens.size(), false);
    for (const Token& t : tokens) {
      texts.push_back(t.placeholder ? ValueOf(t.text, tags, fileName) : t.text);
    }
    // An empty value takes the separator after it, or at the end of the
    // part the one before it: "<track> - <title>" without a track is the
    // title alone.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (!tokens[i].placeholder || !texts[i].empty()) continue;
      if (i + 1 < tokens.size() && !tokens[i + 1].placeholder && IsSeparator(texts[i + 1])) {
        dropped[i + 1] = true;
      } else if (i > 0 && !tokens[i - 1].placeholder && !dropped[i - 1] &&
                 IsSeparator(texts[i - 1])) {
        dropped[i - 1] = true;
      }
    }
    std::string text;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (!dropped[i]) text += texts[i];
    }
    // The pattern's own text obeys the same rules as the values.
    std::string part = Cut(SafeNamePart(text), nameMax);
    const bool last = p + 1 == m_parts.size();
    if (part.empty() && last) {
      part = Cut(SafeNamePart(fileName), nameMax);
      if (part.empty()) part = "Unknown Title";
    }
    if (!part.empty()) out.push_back(std::move(part));
  }
  if (out.empty()) out.push_back("Unknown Title");
  return out;
}

bool FitPathLimit(std::size_t folderBytes, std::vector<std::string>& parts, std::size_t reserve) {
  // PATH_MAX counts the closing zero byte.
  constexpr std::size_t kMaxPath = PATH_MAX - 1;
  // The file name, and the temporary name the target is written under
  // beside it, must both fit.
  const auto total = [&] {
    if (parts.empty()) return folderBytes + reserve;
    std::size_t sum = folderBytes;
    for (const std::string& part : parts) sum += part.size() + 1;
    const std::size_t name = parts.back().size() + reserve;
    return sum - parts.back().size() - 1 + std::max(name, TempTarget::NameBytes(name));
  };
  for (std::size_t length = total(); length > kMaxPath; length = total()) {
    std::string* longest = nullptr;
    for (std::string& part : parts) {
      if (!longest || part.size() > longest->size()) longest = &part;
    }
    if (!longest || longest->size() <= 1) return false;
    // Down by the excess, but no shorter than the next longest part: the
    // longest parts are levelled before a short one is cut.
    std::size_t second = 0;
    for (const std::string& part : parts) {
      if (&part != longest) second = std::max(second, part.size());
    }
    const std::size_t excess = length - kMaxPath;
    std::size_t keep = longest->size() > excess ? longest->size() - excess : 1;
    keep = std::min(std::max(keep, second), longest->size() - 1);
    std::string cut = Cut(*longest, keep);
    if (cut.empty()) cut = "_";  // a part is never empty
    *longest = std::move(cut);
  }
  return true;
}

}  // namespace tarnwick
