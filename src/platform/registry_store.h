// The per-user registry, kept as a text file in the registry-export syntax:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Velmora\Tarnwick\Options]
//   "Folder"="/home/me/Music/"
//   "MP3BitRate"=dword:00000080
//   "ID3Tag"=hex:01,00,00,00,...
//
// Keys are given as paths below HKEY_CURRENT_USER ("Software\Velmora\...").
// Key and value names compare without regard to ASCII case. Every change is
// written to a temporary file in the same folder, flushed to disk and renamed
// over the store, so a crash never leaves half a file. A file that cannot be
// read or parsed is never replaced: the store reports it and writes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The values of one key, in the order they were set.
class RegistryKey {
 public:
  // The value of that name, or null.
  const RegValue* Query(std::string_view name) const;
  // Sets (adds or replaces) a value.
  void Set(std::string_view name, RegValue value);
  const std::vector<std::pair<std::string, RegValue>>& Values() const { return m_values; }

 private:
  std::vector<std::pair<std::string, RegValue>> m_values;
};

enum class StoreResult {
  Ok,
  Missing,      // no store file, or no such key in it
  Damaged,      // the file is not in the export syntax; a load leaves it alone
  Unreadable,   // the file exists but cannot be read; it is left alone
  WriteFailed,  // the folder or the new file could not be written
};

class RegistryStore {
 public:
  // The store file lives in `folder`, which is created on the first write.
  explicit RegistryStore(std::string folder = DefaultFolder());

  // $XDG_CONFIG_HOME/Velmora/Tarnwick, or ~/.config/Velmora/Tarnwick when
  // that variable is unset, empty or relative.
  static std::string DefaultFolder();

  const std::string& Folder() const { return m_folder; }
  // The store file inside the folder.
  std::string FilePath() const;

  // Reads every value of `keyPath` into `key` (emptied first).
  StoreResult ReadKey(std::string_view keyPath, RegistryKey& key) const;

  // Creates `keyPath` when it does not exist and sets every value of
  // `values` in it, leaving the other values and keys as they are. The store
  // file is read afresh and replaced in one step. A damaged store file is
  // first renamed to "<file>.damaged-N" and a fresh file is started.
  StoreResult WriteValues(std::string_view keyPath, const RegistryKey& values);

 private:
  std::string m_folder;
};

}  // namespace tarnwick
