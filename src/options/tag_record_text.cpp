/*
 * Writes a tag record as one line of named fields and reads such a line back. Both directions run
 * over one field table, which hides whether a field is a number or a fixed byte area, and how
 * large that area is. Reading works on a copy of the caller's record that is assigned back only
 * after the whole line has parsed, which lets any step simply return an error.
 */
#include "options/tag_record_text.h"

#include <cstdint>
#include <cstring>

#include "platform/quoted_text.h"

namespace tarnwick {
namespace {

// One field of the record: a number, or a text area of `size` bytes.
struct TagField {
  const char* name;
  // Null for a text area; this pointer is what tells the two kinds of field apart.
  std::int32_t TagFields::*number;
  // A function rather than a member pointer, because arrays of different sizes have different
  // member types: `year` has 8 bytes, the other texts kTextArea. Each AreaOf instance reduces its
  // member to a plain char pointer.
  char* (*area)(TagFields&);
  std::size_t size;
};

template <std::size_t N, char (TagFields::*Area)[N]>
char* AreaOf(TagFields& t) {
  return t.*Area;
}

constexpr TagField Number(const char* name, std::int32_t TagFields::*field) {
  return {name, field, nullptr, 0};
}
template <std::size_t N, char (TagFields::*Area)[N]>
constexpr TagField Text(const char* name) {
  return {name, nullptr, &AreaOf<N, Area>, N};
}

// The order here is the order in which fields are written; reading goes by name, and the names
// must consist of ASCII letters.
const TagField kFields[] = {
    Number("nameAsFileName", &TagFields::nameAsFileName),
    Text<TagFields::kTextArea, &TagFields::title>("title"),
    Text<TagFields::kTextArea, &TagFields::artist>("artist"),
    Text<TagFields::kTextArea, &TagFields::album>("album"),
    Text<8, &TagFields::year>("year"),
    Number("genre", &TagFields::genre),
    Text<TagFields::kTextArea, &TagFields::comment>("comment"),
    Number("hasTrack", &TagFields::hasTrack),
    Number("track", &TagFields::track),
};
constexpr std::size_t kFieldCount = sizeof kFields / sizeof kFields[0];

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
void SkipBlanks(std::string_view& s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
}

// A decimal 32-bit integer at the start of `s`.
bool ParseInt32(std::string_view& s, std::int32_t& out) {
  std::size_t i = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) i = 1;
  const std::size_t digits = i;
  std::int64_t value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    value = value * 10 + (s[i] - '0');
    // Stops before the sum can overflow, yet lets 2147483648 through, since with a minus sign it
    // is the smallest 32-bit value. Without the sign it is refused below.
    if (value > 2147483648LL) return false;
  }
  if (i == digits) return false;
  if (negative) value = -value;
  if (value > INT32_MAX) return false;
  out = static_cast<std::int32_t>(value);
  s.remove_prefix(i);
  return true;
}

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

std::string TagRecordText(const TagFields& tag) {
  // The area functions need a non-const record, hence the copy.
  TagFields copy = tag;
  std::string out;
  for (const TagField& f : kFields) {
    if (!out.empty()) out += ", ";
    out += f.name;
    out += ':';
    if (f.number) {
      out += std::to_string(copy.*f.number);
      continue;
    }
    const char* area = f.area(copy);
    // Only the zero bytes at the end are dropped; one in the middle is kept. The length travels
    // with the view, because a full area has no terminating zero.
    std::size_t used = f.size;
    while (used > 0 && area[used - 1] == '\0') --used;
    AppendQuotedText(out, std::string_view(area, used));
  }
  return out;
}

bool ParseTagRecordText(std::string_view s, TagFields& tag, std::string* error) {
  // Starts from the caller's values, so fields that are not given keep them. An empty line
  // therefore succeeds and changes nothing.
  TagFields result = tag;
  bool seen[kFieldCount] = {};
  SkipBlanks(s);
  while (!s.empty()) {
    std::size_t len = 0;
    while (len < s.size() && ((s[len] >= 'a' && s[len] <= 'z') || (s[len] >= 'A' && s[len] <= 'Z')))
      ++len;
    const std::string_view name = s.substr(0, len);
    std::size_t index = kFieldCount;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      if (name == kFields[i].name) index = i;
    }
    if (index == kFieldCount) {
      // When no letter was found, the offending byte itself is shown; the loop condition ensures
      // there is one.
      return Fail(error, "a tag record has no field \"" +
                             ShownText(name.empty() ? s.substr(0, 1) : name) + "\"");
    }
    const TagField& f = kFields[index];
    if (seen[index]) return Fail(error, std::string("the tag field ") + f.name + " is given twice");
    seen[index] = true;
    s.remove_prefix(len);
    SkipBlanks(s);
    if (s.empty() || s.front() != ':')
      return Fail(error, std::string("the tag field ") + f.name + " needs a ':'");
    s.remove_prefix(1);
    SkipBlanks(s);
    if (f.number) {
      if (!ParseInt32(s, result.*f.number)) {
        return Fail(error, std::string("the tag field ") + f.name + " needs a whole number");
      }
    } else {
      std::string text, why;
      if (!ParseQuotedText(s, text, &why)) {
        return Fail(error, std::string("the tag field ") + f.name + " needs a quoted text: " + why);
      }
      // A text may fill its area completely, so a `year` of 8 bytes is accepted and then has no
      // zero after it.
      if (text.size() > f.size) {
        return Fail(error, std::string("the tag field ") + f.name + " holds at most " +
                               std::to_string(f.size) + " bytes");
      }
      char* area = f.area(result);
      // Clears the old text first; otherwise "Me" written over "Someone" would leave "Memeone".
      std::memset(area, 0, f.size);
      std::memcpy(area, text.data(), text.size());
    }
    SkipBlanks(s);
    if (s.empty()) break;
    if (s.front() != ',') return Fail(error, "the fields of a tag record are separated by commas");
    s.remove_prefix(1);
    SkipBlanks(s);
    // Checked here because the loop would otherwise end normally and accept a trailing comma.
    if (s.empty()) return Fail(error, "a tag record ends with a comma");
  }
  tag = result;
  return true;
}

}  // namespace tarnwick
