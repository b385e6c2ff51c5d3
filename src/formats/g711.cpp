/*
 * Both expansion tables are computed at compile time, by running all 256 code bytes through the
 * matching expander, so the accessors only return references to constants.
 */
#include "formats/g711.h"

namespace tarnwick {
namespace {

constexpr int kSignBit = 0x80;
constexpr int kQuantMask = 0x0F;
constexpr int kSegMask = 0x70;
constexpr int kSegShift = 4;
constexpr int kUlawBias = 0x84;

// Segment 0 has no implied leading bit, so it takes only the half-step 8. A set sign bit means
// positive: 0xD5 gives 8, 0x55 gives -8.
constexpr std::int16_t ExpandAlaw(std::uint8_t code) {
  const int a = code ^ 0x55;
  int t = (a & kQuantMask) << 4;
  const int seg = (a & kSegMask) >> kSegShift;
  if (seg == 0) {
    t += 8;
  } else {
    t += 0x108;
    t <<= seg - 1;
  }
  return static_cast<std::int16_t>((a & kSignBit) ? t : -t);
}

// The bias is added before the shift and removed after it: 0xFF gives 0, 0x00 gives 132 - 32256 =
// -32124.
constexpr std::int16_t ExpandUlaw(std::uint8_t code) {
  const int u = static_cast<std::uint8_t>(~code);
  int t = ((u & kQuantMask) << 3) + kUlawBias;
  t <<= (u & kSegMask) >> kSegShift;
  return static_cast<std::int16_t>((u & kSignBit) ? (kUlawBias - t) : (t - kUlawBias));
}

template <std::int16_t (*Expand)(std::uint8_t)>
constexpr G711Table MakeTable() {
  G711Table table{};
  for (int i = 0; i < 256; ++i) table[i] = Expand(static_cast<std::uint8_t>(i));
  return table;
}

constexpr G711Table kAlaw = MakeTable<ExpandAlaw>();
constexpr G711Table kUlaw = MakeTable<ExpandUlaw>();

}  // namespace

const G711Table& AlawExpansionTable() { return kAlaw; }
const G711Table& UlawExpansionTable() { return kUlaw; }

}  // namespace tarnwick
