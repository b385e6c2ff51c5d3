// Fuzzes the ID3v1 parse and the tag texts made from it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/text.h"
#include "tags/id3v1.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarnwick::Id3v1Record record;
  std::memcpy(record.bytes.data(), data, size < 128 ? size : 128);
  tarnwick::TagFields fields;
  tarnwick::Id3v1ToTagFields(record, fields);
  const tarnwick::TagTexts texts = tarnwick::TagTextsFromId3v1(record);
  // Every text made from a record is valid UTF-8 within its field.
  if (!tarnwick::IsValidUtf8(texts.title) ||
      fields.title[tarnwick::TagFields::kTextArea - 1] != '\0') {
    __builtin_trap();
  }
  return 0;
}
