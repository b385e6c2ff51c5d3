/*
 * Assembles a shortcut as one little-endian byte string: fixed header, LinkInfo, relative path,
 * terminator. The flags near the start announce which optional parts follow, so the conditions
 * that set them must match those that write the parts.
 */
#include "support/lnk_maker.h"

#include <cstdint>

#include "support/temp_dir.h"

namespace tarnwick::test {
namespace {

void Put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, so 0x4C becomes 4C 00 00 00.
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

constexpr std::uint32_t kHasLinkInfo = 0x2, kHasRelativePath = 0x8, kIsUnicode = 0x80;

}  // namespace

std::string MakeShortcutBytes(const std::string& relativePath, const std::string& localPath) {
  std::uint32_t flags = kIsUnicode;
  if (!localPath.empty()) flags |= kHasLinkInfo;
  if (!relativePath.empty()) flags |= kHasRelativePath;

  std::string out;
  Put32(out, 0x4C);  // header size
  const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  out.append(reinterpret_cast<const char*>(clsid), 16);
  Put32(out, flags);
  Put32(out, 0x20);                 // file attributes: archive
  out.append(24, '\0');             // creation, access, write times
  Put32(out, 0);                    // target size
  Put32(out, 0);                    // icon index
  Put32(out, 1);                    // show normally
  Put16(out, 0);                    // hot key
  out.append(10, '\0');             // reserved

  if (!localPath.empty()) {
    // The volume id is four 32-bit fields and the one-byte empty label, 17 bytes in all.
    const std::uint32_t headerSize = 0x1C, volumeIdSize = 0x11;
    // Offsets count from the start of LinkInfo. For "C:\a" the path begins at 28 + 17 = 45, the
    // suffix at 45 + 4 + 1 = 50, and the total is 51.
    const std::uint32_t localOffset = headerSize + volumeIdSize;
    const std::uint32_t suffixOffset = localOffset + static_cast<std::uint32_t>(localPath.size()) + 1;
    const std::uint32_t total = suffixOffset + 1;
    Put32(out, total);
    Put32(out, headerSize);
    Put32(out, 1);                  // volume id and local base path present
    Put32(out, headerSize);         // volume id offset
    Put32(out, localOffset);
    Put32(out, 0);                  // no network path
    Put32(out, suffixOffset);
    Put32(out, volumeIdSize);
    Put32(out, 3);                  // fixed drive
    Put32(out, 0x12345678);         // serial number
    Put32(out, 0x10);               // label offset
    out.push_back('\0');            // empty label
    out += localPath;
    out.push_back('\0');
    out.push_back('\0');            // empty common path suffix
  }
  if (!relativePath.empty()) {
    // Counts characters, not bytes, and the text has no terminator.
    Put16(out, static_cast<std::uint32_t>(relativePath.size()));
    // Going through unsigned char keeps the Latin-1 byte 0xE9 as 0x00E9; sign extension would make
    // it 0xFFE9.
    for (const char c : relativePath) Put16(out, static_cast<unsigned char>(c));
  }
  Put32(out, 0);  // terminal extra-data block
  return out;
}

bool WriteShortcut(const std::string& file, const std::string& relativePath,
                   const std::string& localPath) {
  return WriteFileBytes(file, MakeShortcutBytes(relativePath, localPath));
}

}  // namespace tarnwick::test
