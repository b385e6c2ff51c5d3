/*
 * Keeps options as Name=value lines under [section] headings in one text file that people may edit
 * by hand. Reading, marking and writing all split the text with ForEachLine() and ParseLine(), so
 * they agree on what a line means. Changes are made by building the whole new text in memory,
 * copying untouched lines as they are, and handing it to ReplaceStoreFile(). Lines that cannot be
 * used are reported by ReadSection() until MarkReportedLines() has put a comment above them, and
 * the store itself holds just paths, so each call works from the file as it is then.
 */
#include "platform/registry_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <unordered_map>

#include "platform/store_file.h"
#include "platform/text.h"

namespace tarnwick {
namespace {

constexpr const char* kFileName = "Tarnwick.conf";
constexpr const char* kLegacyFileName = "registry.reg";
constexpr const char* kLegacyBackupName = "Tarnwick.reg.bak";
constexpr const char* kNewFileComment =
    "; Tarnwick's options, one Name=value a line. Lines starting with ; are comments.\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Blank covers comment lines too. BadHeading ends the section above it, while Bad leaves the
// section as it is.
enum class LineKind { Blank, Heading, BadHeading, Entry, Bad };

// The fields are views into the text being walked and must not outlive it. `raw` keeps a '\r', so
// copying it back preserves the line end.
struct Line {
  std::string_view raw;  // without its '\n'
  LineKind kind = LineKind::Blank;
  std::string_view name;   // of a heading or an entry
  std::string_view value;  // of an entry
};

Line ParseLine(std::string_view raw) {
  Line line;
  line.raw = raw;
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  const std::string_view text = Trim(raw);
  if (text.empty() || text.front() == ';' || text.front() == '#') return line;
  if (text.front() == '[') {
    if (text.size() < 2 || text.back() != ']') {
      line.kind = LineKind::BadHeading;
    } else {
      line.kind = LineKind::Heading;
      line.name = Trim(text.substr(1, text.size() - 2));
    }
    return line;
  }
  // The first '=' splits the line: "a=b=c" gives the name a and the value b=c. The text is already
  // trimmed, so a '=' at 0 means there is no name. A ';' after the value is part of the value.
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    line.kind = LineKind::Bad;
    return line;
  }
  line.kind = LineKind::Entry;
  line.name = Trim(text.substr(0, eq));
  line.value = Trim(text.substr(eq + 1));
  return line;
}

// Why `line` cannot be used, or null when it can; `inSection` follows the
// headings and must start false.
const char* ProblemOf(const Line& line, bool& inSection) {
  switch (line.kind) {
    case LineKind::Heading:
      inSection = true;
      return nullptr;
    case LineKind::BadHeading:
      // Otherwise the values below a broken heading would count as part of the section above it.
      inSection = false;
      return "a section heading without its closing ]";
    case LineKind::Entry:
      return inSection ? nullptr : "a value outside any [section]";
    case LineKind::Bad:
      return "neither Name=value, a [section] heading nor a comment";
    case LineKind::Blank:
      break;
  }
  return nullptr;
}

// The comment put above a line that was reported as skipped: that line is
// not reported again.
std::string ReportedMark(std::string_view problem) {
  return "; Tarnwick skips the next line: " + std::string(problem);
}

// The line's text without its '\r' and the blanks around it.
std::string_view TrimmedText(const Line& line) {
  std::string_view raw = line.raw;
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  return Trim(raw);
}

// Calls `fn(number, line)` for every line of `text`, counted from 1.
template <typename Fn>
void ForEachLine(std::string_view text, Fn&& fn) {
  // Numbers start at 1, which lets WriteValues() use 0 for "no such line".
  std::size_t number = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = text.find('\n', pos);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    fn(++number, ParseLine(text.substr(pos, stop - pos)));
    pos = stop + 1;
  }
}

bool HasLineBreakOrNul(std::string_view s) {
  // The length is given because the NUL would otherwise end the literal early and not be searched
  // for.
  return s.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos;
}

bool HasBlankEnds(std::string_view s) {
  return !s.empty() && (IsBlank(s.front()) || IsBlank(s.back()));
}

// Why the line "name=value" would not read back as that name and value.
std::string CannotHold(std::string_view name, std::string_view value) {
  const std::string what = "\"" + std::string(name) + "\"";
  if (name.empty() || HasLineBreakOrNul(name) || HasBlankEnds(name) ||
      name.find('=') != std::string_view::npos || name.front() == '[' || name.front() == ';' ||
      name.front() == '#') {
    return what + " cannot be the name of a value";
  }
  // Blanks at the ends would be trimmed away on reading. A value may hold '=' or start with '[' or
  // ';', since ParseLine() looks at the start of the line and splits at the first '='.
  if (HasLineBreakOrNul(value) || HasBlankEnds(value)) {
    return "the value of " + what + " does not fit one line";
  }
  return std::string();
}

}  // namespace

RegistryStore::RegistryStore() : RegistryStore(DefaultFolder()) {
  // The other constructor has already set a path directly inside the folder; the default store
  // looks one subfolder deeper instead.
  if (!m_folder.empty()) m_legacyFile = m_folder + "/Tarnwick/" + kLegacyFileName;
}

// Slashes at the end are dropped, so "/a/b//" becomes "/a/b", but "/" stays. That is why the paths
// built from m_folder treat "/" apart, to avoid a leading "//".
RegistryStore::RegistryStore(std::string folder) : m_folder(std::move(folder)) {
  while (m_folder.size() > 1 && m_folder.back() == '/') m_folder.pop_back();
  if (!m_folder.empty()) m_legacyFile = (m_folder == "/" ? "" : m_folder) + "/" + kLegacyFileName;
}

// XDG_CONFIG_HOME counts when it is absolute; otherwise the home folder comes from HOME, then from
// the user database. HOME=/home/me gives the base /home/me/.config. With no home folder at all the
// result is empty, and reading and writing then fail with a message.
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
  return base + "/Velmora";
}

std::string RegistryStore::FilePath() const {
  if (m_folder.empty()) return std::string();
  return (m_folder == "/" ? std::string() : m_folder) + "/" + kFileName;
}

std::string RegistryStore::LegacyBackupPath() const {
  if (m_folder.empty()) return std::string();
  return (m_folder == "/" ? std::string() : m_folder) + "/" + kLegacyBackupName;
}

// Sections of the same name are merged, and a name that occurs twice gives two entries in file
// order; choosing between them is left to the caller.
StoreStatus RegistryStore::ReadSection(std::string_view section, std::vector<StoreEntry>& entries,
                                       std::vector<StoreProblem>* problems) const {
  entries.clear();
  if (m_folder.empty()) {
    return {StoreResult::Unreadable, "there is no folder for the options: HOME is not set"};
  }
  std::string text;
  const StoreStatus read = ReadStoreFile(FilePath(), text);
  if (!read) return read;
  std::string_view body = text;
  // With the mark left on, a heading on the first line would not start with '[' and would be taken
  // for a bad line.
  if (body.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    body.remove_prefix(kByteOrderMark.size());
  bool inSection = false, ours = false;
  std::string_view previous;
  ForEachLine(body, [&](std::size_t number, const Line& line) {
    // Called for every line, also in other sections, because it follows the headings; problems are
    // therefore reported for the whole file.
    const char* problem = ProblemOf(line, inSection);
    if (line.kind == LineKind::Heading) ours = EqualsIgnoreAsciiCase(line.name, section);
    if (line.kind == LineKind::BadHeading) ours = false;
    if (problem) {
      // The comment above must give the same reason. A line that now fails for another reason is
      // reported again.
      if (problems && previous != ReportedMark(problem)) problems->push_back({number, problem});
    } else if (line.kind == LineKind::Entry && ours) {
      entries.push_back({std::string(line.name), std::string(line.value), number});
    }
    previous = TrimmedText(line);
  });
  return {};
}

// Copies the file with a comment above each unusable line that lacks one. ReadSection() looks for
// the same comment, and a second run finds nothing to add and returns without replacing the file.
StoreStatus RegistryStore::MarkReportedLines() {
  if (m_folder.empty()) {
    return {StoreResult::WriteFailed, "there is no folder for the options: HOME is not set"};
  }
  if (StoreStatus writable = StoreFileWritable(FilePath()); !writable) return writable;
  std::string text;
  if (StoreStatus read = ReadStoreFile(FilePath(), text); !read) return read;
  std::string_view body = text;
  std::string out;
  out.reserve(text.size() + 256);
  if (body.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    out.append(kByteOrderMark);
    body.remove_prefix(kByteOrderMark.size());
  }
  bool inSection = false, marked = false;
  std::string_view previous;
  ForEachLine(body, [&](std::size_t, const Line& line) {
    const char* problem = ProblemOf(line, inSection);
    if (problem && previous != ReportedMark(problem)) {
      out += ReportedMark(problem);
      // The comment takes the line end of the line it stands above; TrimmedText() removes the '\r'
      // again before comparing.
      if (!line.raw.empty() && line.raw.back() == '\r') out += '\r';
      out += '\n';
      marked = true;
    }
    out.append(line.raw);
    out += '\n';
    previous = TrimmedText(line);
  });
  if (!marked) return {};
  return ReplaceStoreFile(m_folder, FilePath(), out);
}

// Checks the section and all values before touching the disk, so one unfit value refuses the whole
// write. Then it walks the text twice: the first pass finds where each value stands, the second
// builds the new text from those line numbers, so both must see the same `body`.
StoreStatus RegistryStore::WriteValues(
    std::string_view section, const std::vector<std::pair<std::string, std::string>>& values,
    std::vector<std::string>* notes) {
  if (m_folder.empty()) {
    return {StoreResult::WriteFailed, "there is no folder for the options: HOME is not set"};
  }
  if (!CannotHold(section, "").empty() || section.find(']') != std::string_view::npos) {
    return {StoreResult::WriteFailed, "\"" + std::string(section) + "\" cannot name a section"};
  }
  // Where each value goes: by lower-case name, its index in `values`.
  std::unordered_map<std::string, std::size_t> wanted;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (const std::string why = CannotHold(values[i].first, values[i].second); !why.empty()) {
      return {StoreResult::WriteFailed, why};
    }
    wanted[AsciiLower(values[i].first)] = i;
  }

  // A read-only store is left as it is, also one that would be moved aside.
  if (StoreStatus writable = StoreFileWritable(FilePath()); !writable) return writable;
  std::string text;
  StoreStatus read = ReadStoreFile(FilePath(), text);
  if (read.code == StoreResult::Damaged) {
    // Keep the bytes beside the store and start a fresh file, so saving
    // works again and nothing of the old file is lost.
    std::string aside;
    if (StoreStatus moved = MoveStoreFileAside(FilePath(), &aside); !moved) return moved;
    if (notes) {
      notes->push_back(read.reason + "; it is kept as " + aside + " and a new one is started");
    }
    text.clear();
  } else if (read.code == StoreResult::Unreadable) {
    // The file may still hold good options, so it is left in place; a damaged one has been moved
    // aside before anything is written.
    read.reason += ", so it is not replaced";
    return read;
  }
  // Also true after a damaged file was moved aside, since read.code still says Damaged.
  const bool fresh = read.code != StoreResult::Ok;

  std::string_view body = text;
  std::string out;
  out.reserve(text.size() + 64 * values.size() + 64);
  if (body.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    out.append(kByteOrderMark);
    body.remove_prefix(kByteOrderMark.size());
  }
  if (fresh) out += kNewFileComment;

  // First pass: the first line of each value in our sections, and the last
  // heading or value line of our first section, after which new values go.
  std::vector<std::size_t> firstLine(values.size(), 0);
  std::size_t insertAfter = 0;
  bool inOurs = false, seenOurs = false, inFirstOurs = false;
  ForEachLine(body, [&](std::size_t number, const Line& line) {
    if (line.kind == LineKind::Heading || line.kind == LineKind::BadHeading) {
      inOurs = line.kind == LineKind::Heading && EqualsIgnoreAsciiCase(line.name, section);
      // Must come before seenOurs is updated, or no heading would count as the first.
      inFirstOurs = inOurs && !seenOurs;
      seenOurs = seenOurs || inOurs;
      if (inFirstOurs) insertAfter = number;
    } else if (line.kind == LineKind::Entry && inOurs) {
      if (inFirstOurs) insertAfter = number;
      const auto at = wanted.find(AsciiLower(line.name));
      // The first line of a name wins, in whichever section of this name it stands, so a value
      // found in a later one is rewritten there and not added to the first.
      if (at != wanted.end() && firstLine[at->second] == 0) firstLine[at->second] = number;
    }
  });

  const auto appendValue = [&out](const std::pair<std::string, std::string>& v, bool crlf) {
    out += v.first;
    out += '=';
    out += v.second;
    if (crlf) out += '\r';
    out += '\n';
  };
  const auto appendNew = [&](bool crlf) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (firstLine[i] == 0) appendValue(values[i], crlf);
    }
  };

  // Second pass: copy the file, changing only the lines of our values.
  inOurs = false;
  // Starts true so that a text without lines gets no empty line before its first heading.
  bool lastWasBlank = true;
  ForEachLine(body, [&](std::size_t number, const Line& line) {
    if (line.kind == LineKind::Heading || line.kind == LineKind::BadHeading) {
      inOurs = line.kind == LineKind::Heading && EqualsIgnoreAsciiCase(line.name, section);
    }
    const bool crlf = !line.raw.empty() && line.raw.back() == '\r';
    bool keep = true;
    if (line.kind == LineKind::Entry && inOurs) {
      const auto at = wanted.find(AsciiLower(line.name));
      if (at != wanted.end()) {
        keep = false;  // a later line of the same name goes
        // The new value takes the place of the old line, with the caller's spelling of the name
        // and no blanks around '='.
        if (firstLine[at->second] == number) appendValue(values[at->second], crlf);
      }
    }
    if (keep) {
      out.append(line.raw);
      // A last line without '\n' gets one here, so text added after it starts on a line of its
      // own.
      out += '\n';
    }
    // Stands outside the `keep` test because the line at insertAfter may itself be a repeated
    // value that was just dropped.
    if (number == insertAfter) appendNew(crlf);
    lastWasBlank = Trim(crlf ? line.raw.substr(0, line.raw.size() - 1) : line.raw).empty();
  });
  // Without a heading for this section no value has a first line, so appendNew() writes them all
  // below the new one.
  if (insertAfter == 0) {
    if (!lastWasBlank) out += '\n';
    out += '[';
    out += section;
    out += "]\n";
    appendNew(false);
  }
  return ReplaceStoreFile(m_folder, FilePath(), out);
}

}  // namespace tarnwick
