// Text conversions. All texts in the program are UTF-8; ID3v1 records hold
// ISO-8859-1, converted only where a record is built or parsed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short).
bool IsValidUtf8(std::string_view text);

// The length of the well-formed UTF-8 sequence that starts at text[i], or 0
// when none starts there (or i is past the end).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// The longest prefix of `text` of at most `maxBytes` bytes that does not end
// inside a UTF-8 sequence. `text` is assumed to be valid UTF-8.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes);

// UTF-8 to ISO-8859-1: each character above U+00FF becomes '?'. Invalid
// sequences also give '?', one per offending byte.
std::string Utf8ToLatin1(std::string_view text);

// ISO-8859-1 to UTF-8; never fails.
std::string Latin1ToUtf8(std::string_view text);

// A name as a window shows it, for comparing names: bytes that start no
// well-formed UTF-8 sequence become U+FFFD, and every run of U+FFFD (made
// here or already in `text`) becomes one, since toolkits differ in how many
// they make of the same bytes.
std::string ShownForm(std::string_view text);

// Case-insensitive comparison of ASCII letters, as used for extensions and
// comment keys; other bytes compare exactly.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// `text` with ASCII letters in lower case.
std::string AsciiLower(std::string_view text);

}  // namespace tarnwick
