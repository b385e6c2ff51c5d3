#include "platform/registry_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/text.h"

namespace tarnwick {
namespace {

constexpr const char* kFileName = "registry.reg";
constexpr const char* kHeader = "Windows Registry Editor Version 5.00";
constexpr const char* kOldHeader = "REGEDIT4";
constexpr const char* kRoot = "HKEY_CURRENT_USER\\";
// Far more than the program ever stores; a bigger file is not ours.
constexpr std::size_t kMaxFileSize = 1 << 20;

// All the keys of a store file, in file order.
struct Document {
  std::vector<std::pair<std::string, RegistryKey>> keys;  // full key path, values

  RegistryKey* Find(std::string_view fullPath) {
    for (auto& [path, key] : keys) {
      if (EqualsIgnoreAsciiCase(path, fullPath)) return &key;
    }
    return nullptr;
  }
};

enum class Loaded { Ok, NoFile, Damaged, Unreadable };

// ---- Reading ---------------------------------------------------------------

Loaded ReadWholeFile(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? Loaded::NoFile : Loaded::Unreadable;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Loaded::Unreadable;
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileSize) {
    ::close(fd);
    return Loaded::Damaged;
  }
  out.clear();
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return Loaded::Unreadable;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > kMaxFileSize) {
      ::close(fd);
      return Loaded::Damaged;
    }
  }
  ::close(fd);
  return Loaded::Ok;
}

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

// The lines of the file, without their line ends.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : m_text(text) {
    if (m_text.substr(0, 3) == "\xEF\xBB\xBF") m_text.remove_prefix(3);  // byte-order mark
  }
  bool Next(std::string_view& line) {
    if (m_pos >= m_text.size()) return false;
    const std::size_t end = m_text.find('\n', m_pos);
    const std::size_t stop = end == std::string_view::npos ? m_text.size() : end;
    line = m_text.substr(m_pos, stop - m_pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    m_pos = stop + 1;
    return true;
  }

 private:
  std::string_view m_text;
  std::size_t m_pos = 0;
};

// Parses comma-separated hex bytes; a line ending in a backslash continues on
// the next line.
bool ParseHexBytes(std::string_view s, LineReader& lines, std::vector<std::uint8_t>& out) {
  out.clear();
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
    const std::size_t close = s.find("):");
    if (close == std::string_view::npos || !ParseHex32(s.substr(4, close - 4), value.type)) {
      return false;
    }
    return ParseHexBytes(s.substr(close + 2), lines, value.data);
  }
  return false;
}

Loaded Parse(std::string_view text, Document& doc) {
  doc.keys.clear();
  LineReader lines(text);
  std::string_view raw;
  RegistryKey* current = nullptr;
  bool first = true;
  while (lines.Next(raw)) {
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') continue;
    const bool isFirst = first;
    first = false;
    if (isFirst && (line == kHeader || line == kOldHeader)) continue;
    if (line.front() == '[') {
      if (line.back() != ']' || line.size() < 3 || line[1] == '-') return Loaded::Damaged;
      const std::string path(line.substr(1, line.size() - 2));
      current = doc.Find(path);
      if (!current) {
        doc.keys.emplace_back(path, RegistryKey());
        current = &doc.keys.back().second;
      }
      continue;
    }
    if (!current) return Loaded::Damaged;  // a value outside any key
    std::string_view rest = line;
    std::string name;
    if (rest.front() == '@') {
      rest.remove_prefix(1);
    } else if (!ParseQuoted(rest, name)) {
      return Loaded::Damaged;
    }
    rest = Trim(rest);
    if (rest.empty() || rest.front() != '=') return Loaded::Damaged;
    RegValue value;
    if (!ParseData(Trim(rest.substr(1)), lines, value)) return Loaded::Damaged;
    current->Set(name, std::move(value));
  }
  return Loaded::Ok;
}

Loaded LoadDocument(const std::string& path, Document& doc) {
  std::string text;
  const Loaded read = ReadWholeFile(path, text);
  if (read != Loaded::Ok) return read;
  return Parse(text, doc);
}

// ---- Writing ---------------------------------------------------------------

bool HasLineBreak(std::string_view s) {
  return s.find('\n') != std::string_view::npos || s.find('\r') != std::string_view::npos;
}

void AppendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (const char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

void AppendHexBytes(std::string& out, const std::vector<std::uint8_t>& data) {
  static const char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0x0F]);
  }
}

void AppendData(std::string& out, const RegValue& v) {
  char number[16];
  if (v.type == REG_SZ && !v.data.empty() && v.data.back() == 0) {
    const std::string_view text(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1);
    if (text.find('\0') == std::string_view::npos && !HasLineBreak(text)) {
      AppendQuoted(out, text);
      return;
    }
  }
  if (v.type == REG_DWORD && v.data.size() == 4) {
    const std::uint32_t value = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) |
                                (static_cast<std::uint32_t>(v.data[3]) << 24);
    std::snprintf(number, sizeof number, "dword:%08x", value);
    out += number;
    return;
  }
  if (v.type == REG_BINARY) {
    out += "hex:";
  } else {  // other types, and texts the quoted form cannot hold
    std::snprintf(number, sizeof number, "hex(%x):", v.type);
    out += number;
  }
  AppendHexBytes(out, v.data);
}

std::string Serialise(const Document& doc) {
  std::string out = std::string(kHeader) + "\n";
  for (const auto& [path, key] : doc.keys) {
    out += "\n[" + path + "]\n";
    for (const auto& [name, value] : key.Values()) {
      if (name.empty()) {
        out += "@";
      } else {
        AppendQuoted(out, name);
      }
      out += "=";
      AppendData(out, value);
      out += "\n";
    }
  }
  return out;
}

bool WriteAll(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes `bytes` to a new file beside `path`, flushes it to disk and renames
// it over `path`. The temporary file is removed on every failure.
bool ReplaceFile(const std::string& folder, const std::string& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::string temp = folder + "/." + kFileName + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// Renames `path` to the first free "<path>.damaged-N".
bool MoveAside(const std::string& path) {
  for (int n = 1; n < 1000; ++n) {
    const std::string aside = path + ".damaged-" + std::to_string(n);
    struct stat st {};
    if (::lstat(aside.c_str(), &st) == 0) continue;
    return ::rename(path.c_str(), aside.c_str()) == 0;
  }
  return false;
}

std::string FullKeyPath(std::string_view keyPath) { return kRoot + std::string(keyPath); }

bool CanBeWritten(std::string_view name) {
  return name.find('\0') == std::string_view::npos && !HasLineBreak(name);
}

}  // namespace

RegValue RegValue::String(std::string_view text) {
  RegValue v;
  v.type = REG_SZ;
  v.data.assign(text.begin(), text.end());
  v.data.push_back(0);
  return v;
}

RegValue RegValue::Dword(std::uint32_t value) {
  RegValue v;
  v.type = REG_DWORD;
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

const RegValue* RegistryKey::Query(std::string_view name) const {
  for (const auto& [n, v] : m_values) {
    if (EqualsIgnoreAsciiCase(n, name)) return &v;
  }
  return nullptr;
}

void RegistryKey::Set(std::string_view name, RegValue value) {
  for (auto& [n, v] : m_values) {
    if (EqualsIgnoreAsciiCase(n, name)) {
      v = std::move(value);
      return;
    }
  }
  m_values.emplace_back(std::string(name), std::move(value));
}

RegistryStore::RegistryStore(std::string folder) : m_folder(std::move(folder)) {
  while (m_folder.size() > 1 && m_folder.back() == '/') m_folder.pop_back();
}

std::string RegistryStore::DefaultFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') {
      base = home;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
      base = pw->pw_dir;
    }
    if (base.empty()) return std::string();
    base += "/.config";
  }
  return base + "/Velmora/Tarnwick";
}

std::string RegistryStore::FilePath() const {
  if (m_folder.empty()) return std::string();
  return (m_folder == "/" ? std::string() : m_folder) + "/" + kFileName;
}

StoreResult RegistryStore::ReadKey(std::string_view keyPath, RegistryKey& key) const {
  key = RegistryKey();
  if (m_folder.empty()) return StoreResult::Unreadable;
  Document doc;
  switch (LoadDocument(FilePath(), doc)) {
    case Loaded::NoFile: return StoreResult::Missing;
    case Loaded::Damaged: return StoreResult::Damaged;
    case Loaded::Unreadable: return StoreResult::Unreadable;
    case Loaded::Ok: break;
  }
  RegistryKey* found = doc.Find(FullKeyPath(keyPath));
  if (!found) return StoreResult::Missing;
  key = std::move(*found);
  return StoreResult::Ok;
}

StoreResult RegistryStore::WriteValues(std::string_view keyPath, const RegistryKey& values) {
  if (m_folder.empty() || !CanBeWritten(keyPath)) return StoreResult::WriteFailed;
  for (const auto& [name, value] : values.Values()) {
    if (!CanBeWritten(name)) return StoreResult::WriteFailed;
  }
  Document doc;
  switch (LoadDocument(FilePath(), doc)) {
    case Loaded::Damaged:
      // Keep the damaged bytes beside the store and start a fresh file, so
      // saving works again and nothing of the old file is lost.
      if (!MoveAside(FilePath())) return StoreResult::Damaged;
      doc = Document();
      break;
    case Loaded::Unreadable: return StoreResult::Unreadable;
    case Loaded::NoFile:
    case Loaded::Ok: break;
  }
  const std::string fullPath = FullKeyPath(keyPath);
  RegistryKey* key = doc.Find(fullPath);
  if (key && values.Values().empty()) return StoreResult::Ok;  // nothing to change
  if (!key) {
    doc.keys.emplace_back(fullPath, RegistryKey());
    key = &doc.keys.back().second;
  }
  for (const auto& [name, value] : values.Values()) key->Set(name, value);
  return ReplaceFile(m_folder, FilePath(), Serialise(doc)) ? StoreResult::Ok
                                                           : StoreResult::WriteFailed;
}

}  // namespace tarnwick
