// Reads the options file of earlier versions, a registry export:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Velmora\Tarnwick\Options]
//   "Folder"="/home/me/Music/"
//   "MP3BitRate"=dword:00000080
//   "ID3Tag"=hex:01,00,00,00,...
//
// It is only read, once, to bring its values into today's options file.
// Keys are given as paths below HKEY_CURRENT_USER ("Software\Velmora\...");
// key and value names compare without regard to ASCII case. A line that
// cannot be read is reported and skipped; every other value is kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/store_status.h"

namespace tarnwick {

// Registry value types, with their Windows numbers.
enum : std::uint32_t { REG_SZ = 1, REG_BINARY = 3, REG_DWORD = 4 };

// One value: its type and its bytes as the registry holds them (a REG_SZ
// includes its terminating NUL; a REG_DWORD is 4 bytes little-endian).
struct RegValue {
  std::uint32_t type = REG_BINARY;
  std::vector<std::uint8_t> data;

  static RegValue String(std::string_view text);
  static RegValue Dword(std::uint32_t value);
  static RegValue Binary(const void* bytes, std::size_t size);

  bool operator==(const RegValue& o) const { return type == o.type && data == o.data; }
};

// The values of one key, in the order they were first set; a lookup takes
// the same time however many values the key holds.
class RegistryKey {
 public:
  // The value of that name, or null.
  const RegValue* Query(std::string_view name) const;
  // Sets (adds or replaces) a value.
  void Set(std::string_view name, RegValue value);
  const std::vector<std::pair<std::string, RegValue>>& Values() const { return m_values; }

 private:
  std::vector<std::pair<std::string, RegValue>> m_values;
  std::unordered_map<std::string, std::size_t> m_index;  // lower-case name -> position
};

// Reads the values of `keyPath` from the export file at `path` into `key`
// (emptied first). Missing when there is no file or no such key in it; the
// lines that could not be read go to `problems`.
StoreStatus ReadRegistryExport(const std::string& path, std::string_view keyPath, RegistryKey& key,
                               std::vector<StoreProblem>* problems);

}  // namespace tarnwick
