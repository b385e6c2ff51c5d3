/*
 * Finds one key in a text registry export and gathers its values. ReadRegistryExport() loads the
 * text and lets ParseKey() walk its lines; a value goes through ParseData(), which may pull
 * further lines from the same LineReader when a hex list is continued. The reader's position is
 * thus shared, and a line taken as a continuation is not seen again by ParseKey(). The results
 * land in a RegistryKey, which pairs an ordered list with an index by lower-case name.
 */
#include "platform/registry_export.h"

#include "platform/store_file.h"
#include "platform/text.h"

namespace tarnwick {
namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00";
constexpr const char* kOldHeader = "REGEDIT4";
constexpr const char* kRoot = "HKEY_CURRENT_USER\\";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads 1 to 8 hex digits as the whole of `text`.
bool ParseHex32(std::string_view text, std::uint32_t& value) {
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (const char c : text) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    // Each digit moves the earlier ones up by four bits: "80" gives 8, then 8 * 16 + 0 = 128. With
    // at most 8 digits let in, none is shifted out.
    value = (value << 4) | static_cast<std::uint32_t>(d);
  }
  return true;
}

// Parses the quoted text at the start of `s`, where \\ and \" are the only
// escapes. On success `s` is left just after the closing quote.
bool ParseQuoted(std::string_view& s, std::string& out) {
  if (s.empty() || s.front() != '"') return false;
  out.clear();
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return true;
    }
    if (c == '\\') {
      if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return false;
      out.push_back(s[++i]);
    } else {
      out.push_back(c);
    }
  }
  return false;  // no closing quote
}

// The lines of the file, without their line ends, counted from 1.
class LineReader {
 public:
  // The reader and the lines it gives out are views into `text`, which must outlive them.
  explicit LineReader(std::string_view text) : m_text(text) {
    if (m_text.substr(0, 3) == "\xEF\xBB\xBF") m_text.remove_prefix(3);  // byte-order mark
  }
  bool Next(std::string_view& line) {
    if (m_pos >= m_text.size()) return false;
    const std::size_t end = m_text.find('\n', m_pos);
    const std::size_t stop = end == std::string_view::npos ? m_text.size() : end;
    line = m_text.substr(m_pos, stop - m_pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // For a last line without '\n' this lies past the end, and the next call stops. A text that
    // ends in '\n' gives no extra empty line.
    m_pos = stop + 1;
    ++m_number;
    return true;
  }
  std::size_t Number() const { return m_number; }

 private:
  std::string_view m_text;
  std::size_t m_pos = 0;
  std::size_t m_number = 0;
};

// Parses comma-separated hex bytes; a line ending in a backslash continues on
// the next line.
bool ParseHexBytes(std::string_view s, LineReader& lines, std::vector<std::uint8_t>& out) {
  out.clear();
  // Each turn takes one line: "01,00,\" followed by "02" gives the bytes 01 00 02. An empty list
  // is accepted and gives no bytes.
  for (;;) {
    s = Trim(s);
    bool more = false;
    if (!s.empty() && s.back() == '\\') {
      more = true;
      s = Trim(s.substr(0, s.size() - 1));
    }
    while (!s.empty()) {
      std::size_t comma = s.find(',');
      const std::string_view token = Trim(s.substr(0, comma));
      std::uint32_t byte = 0;
      // Two digits at most keep the number within 0xFF, so the cast below loses nothing. An empty
      // token, as in "01,,02", is refused by ParseHex32().
      if (token.size() > 2 || !ParseHex32(token, byte)) return false;
      out.push_back(static_cast<std::uint8_t>(byte));
      if (comma == std::string_view::npos) {
        s = {};
        if (more) return false;  // a continued list ends its line with a comma
      } else {
        s.remove_prefix(comma + 1);
        s = Trim(s);
        if (s.empty() && !more) return false;  // a comma with nothing after it
      }
    }
    if (!more) return true;
    if (!lines.Next(s)) return false;
  }
}

// Picks the form by its prefix, which must be in lower case. On false `value` may be partly
// filled, so the caller has to drop it.
bool ParseData(std::string_view s, LineReader& lines, RegValue& value) {
  if (!s.empty() && s.front() == '"') {
    std::string text;
    if (!ParseQuoted(s, text) || !Trim(s).empty()) return false;
    value = RegValue::String(text);
    return true;
  }
  if (s.substr(0, 6) == "dword:") {
    std::uint32_t v = 0;
    if (!ParseHex32(Trim(s.substr(6)), v)) return false;
    value = RegValue::Dword(v);
    return true;
  }
  if (s.substr(0, 4) == "hex:") {
    value.type = REG_BINARY;
    return ParseHexBytes(s.substr(4), lines, value.data);
  }
  if (s.substr(0, 4) == "hex(") {
    // The number in brackets is the type in hex: "hex(b):" sets type 11. The bytes are stored as
    // listed, whatever the type.
    const std::size_t close = s.find("):");
    if (close == std::string_view::npos || !ParseHex32(s.substr(4, close - 4), value.type)) {
      return false;
    }
    return ParseHexBytes(s.substr(close + 2), lines, value.data);
  }
  return false;
}

// Collects the values of the key `fullPath` (lower case) in file order; the
// lines that cannot be read are reported and skipped.
bool ParseKey(std::string_view text, const std::string& fullPath, RegistryKey& key,
              std::vector<StoreProblem>* problems) {
  const auto report = [&](std::size_t line, const char* why) {
    if (problems) problems->push_back({line, why});
  };
  LineReader lines(text);
  std::string_view raw;
  bool found = false;
  bool inKey = false;
  bool inAnyKey = false;
  bool first = true;
  while (lines.Next(raw)) {
    // Taken before the value is parsed, because a continued hex list moves the reader on; a
    // problem is then reported at the line where the value starts.
    const std::size_t number = lines.Number();
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') continue;
    const bool isFirst = first;
    first = false;
    // A header is accepted just as the first line that is neither empty nor a comment; further
    // down it is reported like other unreadable text.
    if (isFirst && (line == kHeader || line == kOldHeader)) continue;
    if (line.front() == '[') {
      if (line.back() != ']' || line.size() < 3 || line[1] == '-') {
        report(number, "not a key heading that can be read");
        // Values below such a heading belong to no key, so they are reported too until a readable
        // heading follows.
        inKey = inAnyKey = false;
        continue;
      }
      inAnyKey = true;
      inKey = AsciiLower(line.substr(1, line.size() - 2)) == fullPath;
      // A key may have several headings. Their values are merged, and `found` stays true once one
      // has matched.
      found = found || inKey;
      continue;
    }
    if (!inAnyKey) {
      report(number, "a value outside any key");
      continue;
    }
    std::string_view rest = line;
    std::string name;
    // '@' stands for the key's unnamed value, which is kept under the empty name.
    if (rest.front() == '@') {
      rest.remove_prefix(1);
    } else if (!ParseQuoted(rest, name)) {
      report(number, "a value name that is not a quoted text");
      continue;
    }
    rest = Trim(rest);
    RegValue value;
    // Values of other keys are parsed as well, so that their continuation lines are consumed with
    // them and not taken for new values.
    if (rest.empty() || rest.front() != '=' || !ParseData(Trim(rest.substr(1)), lines, value)) {
      report(number, "a value that cannot be read");
      continue;
    }
    if (inKey) key.Set(name, std::move(value));
  }
  return found;
}

}  // namespace

RegValue RegValue::String(std::string_view text) {
  RegValue v;
  v.type = REG_SZ;
  v.data.assign(text.begin(), text.end());
  // The terminating NUL counts as data: "abc" gives 4 bytes.
  v.data.push_back(0);
  return v;
}

RegValue RegValue::Dword(std::uint32_t value) {
  RegValue v;
  v.type = REG_DWORD;
  // Lowest byte first, on a machine of either byte order: 128 gives 80 00 00 00 in hex.
  v.data = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  return v;
}

RegValue RegValue::Binary(const void* bytes, std::size_t size) {
  RegValue v;
  v.type = REG_BINARY;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  v.data.assign(p, p + size);
  return v;
}

// The pointer leads into m_values. A Set() that adds a value may move the elements, so it must not
// be kept across one.
const RegValue* RegistryKey::Query(std::string_view name) const {
  const auto at = m_index.find(AsciiLower(name));
  return at == m_index.end() ? nullptr : &m_values[at->second].second;
}

void RegistryKey::Set(std::string_view name, RegValue value) {
  // emplace() leaves an existing entry alone and returns its position, so a replaced value keeps
  // its place and the first spelling of its name. A new name gets the list's size before the
  // append, which is where its value lands.
  const auto [at, added] = m_index.emplace(AsciiLower(name), m_values.size());
  if (added) {
    m_values.emplace_back(std::string(name), std::move(value));
  } else {
    m_values[at->second].second = std::move(value);
  }
}

StoreStatus ReadRegistryExport(const std::string& path, std::string_view keyPath, RegistryKey& key,
                               std::vector<StoreProblem>* problems) {
  key = RegistryKey();
  std::string text;
  const StoreStatus read = ReadStoreFile(path, text);
  if (!read) return read;
  // ParseKey() lowers the headings but not this path, so it is passed in lower case with the root
  // in front. When no heading matches, `key` stays empty, though problems may have been collected.
  if (!ParseKey(text, AsciiLower(kRoot + std::string(keyPath)), key, problems)) {
    return {StoreResult::Missing, path + " holds no key " + std::string(keyPath)};
  }
  return {};
}

}  // namespace tarnwick
