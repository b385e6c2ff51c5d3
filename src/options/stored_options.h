// The table of stored options: for each its name, the field that holds it,
// the values it may take and its text in the options file. Adding an option
// is one row in stored_options.cpp.
//
// Value texts: a whole number in decimal ("MP3BitRate=128"); a text as it is,
// or quoted when it has blanks at either end, control bytes or bytes that are
// not UTF-8 (platform/quoted_text.h); a tag record in the form of
// options/tag_record_text.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "options/allowed_values.h"
#include "options/conv_options.h"

namespace tarnwick {

enum class StoredKind { Number, Text, Tag };

struct StoredOption {
  const char* name;
  StoredKind kind;
  std::int32_t ConvOptions::*number;
  std::string ConvOptions::*text;
  TagFields ConvOptions::*tag;
  AllowedValues allowed;  // numbers
  // Numbers: what a stored value outside `allowed` becomes; null: the
  // option's default.
  std::int32_t (*intoRange)(std::int32_t);
  // Texts: a check beyond the length and the NUL every text gets, giving
  // why the text may not be stored, or empty; null: no further check.
  std::string (*checkText)(const std::string&);
};

// A stored text holds at most kStringValueLimit - 1 bytes and no NUL: the
// texts are folder paths, and a Linux path may be 4095 bytes long. A longer
// text is refused rather than cut to another folder.
inline constexpr std::size_t kStringValueLimit = 4096;

// Every stored option, in store order.
const StoredOption* StoredOptionsBegin();
const StoredOption* StoredOptionsEnd();
// The option of that name (any ASCII case), or null.
const StoredOption* FindStoredOption(std::string_view name);

// The option's value in `o` as the options file holds it.
std::string StoredValueText(const StoredOption& option, const ConvOptions& o);

// What became of a value read from the options file.
enum class StoredRead {
  Taken,     // the value is in `o`
  Replaced,  // outside its allowed values: `o` holds its replacement
  Skipped,   // not a value of the option's kind: `o` is unchanged
};

// Reads `text` into the option's field of `o`. Unless the value is Taken,
// `note` says what was wrong and what the field holds now.
StoredRead ReadStoredValue(const StoredOption& option, std::string_view text, ConvOptions& o,
                           std::string& note);

// Sets the option from a value given by the user: a decimal number, or the
// text itself (never quoted). Refused, with `error` and `o` unchanged, when
// the value is not of the option's kind or outside its allowed values, and
// for the tag records.
bool SetStoredValue(const StoredOption& option, const std::string& value, ConvOptions& o,
                    std::string& error);

// A whole decimal number with an optional sign and nothing else; a number
// beyond 64 bits reads as the nearest 64-bit value.
bool ParseWholeNumber(std::string_view text, std::int64_t& out);

}  // namespace tarnwick
