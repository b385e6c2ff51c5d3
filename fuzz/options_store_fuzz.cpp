// Fuzzes the options file's reader through LoadOptions, and the reader of the
// old registry file through its takeover at the first start: the same bytes
// are given as Tarnwick.conf, then as registry.reg beside no Tarnwick.conf.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "options/conv_options.h"
#include "options/options_store.h"
#include "platform/registry_store.h"

namespace {

void WriteAll(const std::string& path, const std::uint8_t* data, std::size_t size) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

// Whatever the file held, every loaded option lies within its allowed values
// and every text fits what the store may hold.
void CheckInvariants(const tarnwick::ConvOptions& o) {
  using namespace tarnwick;
  for (const StoredOption* opt = StoredOptionsBegin(); opt != StoredOptionsEnd(); ++opt) {
    if (opt->kind == StoredKind::Number && !opt->allowed.Contains(o.*opt->number)) {
      __builtin_trap();
    }
    if (opt->kind == StoredKind::Text &&
        ((o.*opt->text).size() >= kStringValueLimit ||
         (o.*opt->text).find('\0') != std::string::npos)) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = [] {
    const std::string f = (std::filesystem::temp_directory_path() /
                           ("tarnwick-fuzz-store-" + std::to_string(::getpid())))
                              .string();
    ::mkdir(f.c_str(), 0700);
    return f;
  }();
  tarnwick::RegistryStore store(folder);
  std::filesystem::remove(store.LegacyBackupPath());

  std::remove(store.LegacyFilePath().c_str());
  WriteAll(store.FilePath(), data, size);
  tarnwick::ConvOptions options;
  tarnwick::LoadOptions(options, store);
  CheckInvariants(options);

  std::remove(store.FilePath().c_str());
  WriteAll(store.LegacyFilePath(), data, size);
  tarnwick::ConvOptions old;
  tarnwick::LoadOptions(old, store);
  CheckInvariants(old);
  return 0;
}
