// Texts on one line of the options file. A text is written as it is when it
// reads back unchanged that way; otherwise it is quoted: "...", where \\, \"
// and \xHH (two hex digits, one byte) are the only escapes. Control bytes,
// DEL and bytes that are not part of well-formed UTF-8 are written as \xHH,
// so every byte string has a one-line form that reads back byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick {

// Appends `text` in quotes.
void AppendQuotedText(std::string& out, std::string_view text);

// The most bytes of a text from a file that a message repeats.
inline constexpr std::size_t kShownTextBytes = 80;

// `text` as a message repeats it: itself when it is printable UTF-8 of at
// most `maxBytes` bytes; otherwise control bytes, DEL and bytes that are not
// part of well-formed UTF-8 become \xHH, and a longer text is cut between
// characters after `maxBytes` bytes and ends in "...".
std::string ShownText(std::string_view text, std::size_t maxBytes = kShownTextBytes);

// Parses the quoted text at the start of `s`. On success `s` is left just
// after the closing quote; on failure `s` is unchanged and `error` says why.
bool ParseQuotedText(std::string_view& s, std::string& out, std::string* error = nullptr);

// The text as a value: plain when it has no blank at either end, does not
// start with a quote and holds only printable UTF-8; otherwise quoted.
std::string TextValueForm(std::string_view text);

// Reads a value written by TextValueForm: a value that starts with a quote
// must be one whole quoted text; any other value is the text itself.
bool ParseTextValue(std::string_view value, std::string& out, std::string* error = nullptr);

}  // namespace tarnwick
