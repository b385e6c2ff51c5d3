#include "options/options_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/text.h"

namespace tarnwick {
namespace {

enum class Kind { Number, Text, Tag };

// One stored value and the field that holds it.
struct StoredValue {
  const char* name;
  Kind kind;
  std::int32_t ConvOptions::*number;
  std::string ConvOptions::*text;
  TagFields ConvOptions::*tag;
  std::int32_t (*normalise)(std::int32_t);
};

constexpr StoredValue Number(const char* name, std::int32_t ConvOptions::*field,
                             std::int32_t (*normalise)(std::int32_t) = nullptr) {
  return {name, Kind::Number, field, nullptr, nullptr, normalise};
}
constexpr StoredValue Text(const char* name, std::string ConvOptions::*field) {
  return {name, Kind::Text, nullptr, field, nullptr, nullptr};
}
constexpr StoredValue Tag(const char* name, TagFields ConvOptions::*field) {
  return {name, Kind::Tag, nullptr, nullptr, field, nullptr};
}

// Load and save use this order. Folder comes first and is saved on its own.
const StoredValue kStoredValues[] = {
    Text("Folder", &ConvOptions::Folder),
    Number("DestOutputFolderOpt", &ConvOptions::DestOutputFolderOpt),
    Text("DestSpecifiedFolder", &ConvOptions::DestSpecifiedFolder),
    Number("CreateDirs", &ConvOptions::CreateDirs),
    Number("BrowseOutputFolder", &ConvOptions::BrowseOutputFolder),
    Number("TargetExistsOpt", &ConvOptions::TargetExistsOpt),
    Number("AutoDestMP3EncodingParam", &ConvOptions::AutoDestMP3EncodingParam),
    Number("MP3BitRate", &ConvOptions::MP3BitRate),
    Number("MP3SampleRate", &ConvOptions::MP3SampleRate),
    Number("MP3ChannelMode", &ConvOptions::MP3ChannelMode, NormaliseMp3ChannelMode),
    Number("ID3TagOpt", &ConvOptions::ID3TagOpt),
    Tag("ID3Tag", &ConvOptions::ID3Tag),
    Number("AmplifyMP3", &ConvOptions::AmplifyMP3),
    Number("AmplifyMP3Coeff", &ConvOptions::AmplifyMP3Coeff, NormaliseAmplifyCoeff),
    Number("AutoDestWAVEncodingParam", &ConvOptions::AutoDestWAVEncodingParam),
    Number("WAVBitsPerSample", &ConvOptions::WAVBitsPerSample),
    Number("WAVSampleRate", &ConvOptions::WAVSampleRate),
    Number("WAVChannelNum", &ConvOptions::WAVChannelNum, NormaliseChannelCount),
    Number("AmplifyWAV", &ConvOptions::AmplifyWAV),
    Number("AmplifyWAVCoeff", &ConvOptions::AmplifyWAVCoeff, NormaliseAmplifyCoeff),
    Number("AutoDestOGGEncodingParam", &ConvOptions::AutoDestOGGEncodingParam),
    Number("OGGBitRate", &ConvOptions::OGGBitRate),
    Number("OGGSampleRate", &ConvOptions::OGGSampleRate),
    Number("OGGChannels", &ConvOptions::OGGChannels, NormaliseChannelCount),
    Number("OGGID3TagOpt", &ConvOptions::OGGID3TagOpt),
    Tag("OGGID3Tag", &ConvOptions::OGGID3Tag),
    Number("AmplifyOGG", &ConvOptions::AmplifyOGG),
    Number("AmplifyOGGCoeff", &ConvOptions::AmplifyOGGCoeff, NormaliseAmplifyCoeff),
    Number("SimultaneousConversions", &ConvOptions::SimultaneousConversions,
           NormaliseSimultaneousConversions),
    Number("WriteMp3InfoFrame", &ConvOptions::WriteMp3InfoFrame),
    // write ID3v2 tag to MP3 files
    Number("WriteId3v2Tag", &ConvOptions::WriteId3v2Tag),
    Number("ConvertAllPairs", &ConvOptions::ConvertAllPairs),
    Number("MixSurroundDown", &ConvOptions::MixSurroundDown),
    // Saved on its own, as Folder is.
    Text("AddFilesFolder", &ConvOptions::AddFilesFolder),
};
static_assert(sizeof kStoredValues / sizeof kStoredValues[0] == 34);

constexpr const char* kFirstRun = "FirstRun";

// The SaveOptions bit that writes `v`.
int SaveSelectorOf(const StoredValue& v) {
  if (v.text == &ConvOptions::Folder) return SAVE_FOLDER;
  if (v.text == &ConvOptions::AddFilesFolder) return SAVE_FILES_FOLDER;
  return SAVE_OPTIONS;
}

const StoredValue* FindStoredValue(const std::string& name) {
  for (const auto& v : kStoredValues) {
    if (EqualsIgnoreAsciiCase(v.name, name)) return &v;
  }
  return nullptr;
}

// Copies the leading bytes of `value` over those of `buffer`, never more
// than the buffer holds.
void CopyLeading(const RegValue& value, std::uint8_t* buffer, std::size_t size) {
  const std::size_t n = std::min(size, value.data.size());
  if (n > 0) std::memcpy(buffer, value.data.data(), n);
}

// A 32-bit field read the way the store holds it: little-endian, with a
// shorter value replacing only the low-order leading bytes.
std::int32_t ReadNumber(const RegValue& value, std::int32_t current) {
  const auto bits = static_cast<std::uint32_t>(current);
  std::uint8_t image[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                           static_cast<std::uint8_t>(bits >> 16),
                           static_cast<std::uint8_t>(bits >> 24)};
  CopyLeading(value, image, sizeof image);
  return static_cast<std::int32_t>(image[0] | (image[1] << 8) | (image[2] << 16) |
                                   (static_cast<std::uint32_t>(image[3]) << 24));
}

// A text field read into a buffer of kStringValueLimit bytes that holds the
// current text: the result is the buffer up to its first NUL, or its first
// kStringValueLimit - 1 bytes (cut between characters) when it has none.
std::string ReadText(const RegValue& value, const std::string& current) {
  std::uint8_t buffer[kStringValueLimit] = {};
  std::memcpy(buffer, current.data(), std::min(current.size(), sizeof buffer));
  CopyLeading(value, buffer, sizeof buffer);
  const char* text = reinterpret_cast<const char*>(buffer);
  if (const void* nul = std::memchr(buffer, 0, sizeof buffer)) {
    return std::string(text, static_cast<const std::uint8_t*>(nul) - buffer);
  }
  return std::string(Utf8Prefix(std::string_view(text, sizeof buffer), sizeof buffer - 1));
}

TagFields ReadTag(const RegValue& value, const TagFields& current) {
  return TagFields::FromBytes(value.data, current);
}

RegValue ValueOf(const StoredValue& v, const ConvOptions& o) {
  switch (v.kind) {
    case Kind::Number:
      return RegValue::Dword(static_cast<std::uint32_t>(o.*v.number));
    case Kind::Text:
      return RegValue::String(o.*v.text);
    case Kind::Tag: {
      const TagFields::Bytes image = (o.*v.tag).ToBytes();
      return RegValue::Binary(image.data(), image.size());
    }
  }
  return RegValue();
}

// A whole decimal number that fits 32 bits, signed or unsigned (a stored
// DWORD holds either); the result is its 32-bit pattern.
bool ParseDecimal32(const std::string& text, std::int32_t& out) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  if (i >= text.size()) return false;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
    if (value > 0xFFFFFFFFLL) return false;
  }
  if (negative) value = -value;
  if (value < INT32_MIN) return false;
  out = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  return true;
}

}  // namespace

std::string OptionsKeyPath() { return std::string(kProductKey) + kOptionsSubkey; }

StoreResult LoadOptions(ConvOptions& o, const RegistryStore& store) {
  RegistryKey key;
  const StoreResult result = store.ReadKey(OptionsKeyPath(), key);
  if (result != StoreResult::Ok) return result;
  for (const auto& v : kStoredValues) {
    const RegValue* value = key.Query(v.name);
    if (!value) continue;
    switch (v.kind) {
      case Kind::Number:
        o.*v.number = ReadNumber(*value, o.*v.number);
        if (v.normalise) o.*v.number = v.normalise(o.*v.number);
        break;
      case Kind::Text:
        o.*v.text = ReadText(*value, o.*v.text);
        break;
      case Kind::Tag:
        o.*v.tag = ReadTag(*value, o.*v.tag);
        break;
    }
  }
  return StoreResult::Ok;
}

bool SaveOptions(const ConvOptions& o, RegistryStore& store, int selector) {
  if (selector == 0) return false;
  RegistryKey values;
  for (const auto& v : kStoredValues) {
    if (selector & SaveSelectorOf(v)) values.Set(v.name, ValueOf(v, o));
  }
  store.WriteValues(OptionsKeyPath(), values);  // a failed save is silent
  return true;
}

bool CheckFirstRun(RegistryStore& store) {
  std::int32_t marker = 1;
  RegistryKey key;
  const StoreResult result = store.ReadKey(OptionsKeyPath(), key);
  if (result == StoreResult::Ok || result == StoreResult::Missing) {
    if (const RegValue* value = key.Query(kFirstRun)) marker = ReadNumber(*value, marker);
    if (marker != 0) {
      RegistryKey cleared;
      cleared.Set(kFirstRun, RegValue::Dword(0));
      store.WriteValues(OptionsKeyPath(), cleared);
    }
  }
  return marker != 0;
}

std::vector<std::string> StoredOptionNames() {
  std::vector<std::string> names;
  for (const auto& v : kStoredValues) names.emplace_back(v.name);
  return names;
}

bool SetOptionByName(ConvOptions& o, const std::string& name, const std::string& value,
                     std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const StoredValue* v = FindStoredValue(name);
  if (!v) return fail("unknown option \"" + name + "\"");
  switch (v->kind) {
    case Kind::Number: {
      std::int32_t number = 0;
      if (!ParseDecimal32(value, number)) {
        return fail(std::string(v->name) + " needs a whole number, not \"" + value + "\"");
      }
      o.*v->number = v->normalise ? v->normalise(number) : number;
      return true;
    }
    case Kind::Text:
      o.*v->text = value;
      return true;
    case Kind::Tag:
      return fail(std::string(v->name) + " is a tag record and cannot be set as one value");
  }
  return fail("unknown option \"" + name + "\"");
}

}  // namespace tarnwick
