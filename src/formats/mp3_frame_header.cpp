#include "formats/mp3_frame_header.h"

#include <algorithm>
#include <cstring>

namespace tarnwick {
namespace {

// kbps by [MPEG-1 ? 0 : 1][layer - 1][index]; index 0 is free format.
constexpr int kBitRates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
constexpr int kRates[3] = {44100, 48000, 32000};

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void PutBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

std::uint16_t Crc16(const std::uint8_t* data, std::size_t size) { return Mp3Crc16(data, size); }

// Bytes of LAME's extension: encoder name (9), revision, low-pass, peak (4),
// two gains (2 each), flags, bit rate, delay and padding (3), and so on to
// its own CRC (2).
constexpr std::size_t kLameBytes = 36;
constexpr std::size_t kLameDelayAt = 21;
constexpr std::size_t kLameCrcAt = 34;

// VBRI's fields stand 32 bytes after the header in every mode: tag, version,
// delay and quality (2 bytes each), bytes and frames (4 each), then its table.
constexpr std::size_t kVbriAt = 36;
constexpr std::size_t kVbriBytes = 18;

// The Xing fields of an Info frame: tag, flags, frames, bytes, the 100-entry
// seek table and the quality.
constexpr std::size_t kXingBytes = 4 + 4 + 4 + 4 + 100 + 4;
constexpr std::size_t kTocEntries = 100;

// Side information bytes of a Layer III frame without CRC.
std::size_t SideInfoBytes(bool mpeg1, bool mono) {
  return mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
}

}  // namespace

std::uint16_t Mp3Crc16(const std::uint8_t* data, std::size_t size, std::uint16_t crc) {
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

bool IsFrameHeader(const std::uint8_t* b) {
  return b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && (b[1] & 0x18) != 0x08 && (b[1] & 0x06) != 0 &&
         (b[2] & 0xF0) != 0xF0 && (b[2] & 0x0C) != 0x0C && (b[3] & 0x03) != 0x02;
}

bool SameStream(const std::uint8_t* a, const std::uint8_t* b) {
  const bool monoA = (a[3] & 0xC0) == 0xC0, monoB = (b[3] & 0xC0) == 0xC0;
  return (a[1] & 0x1E) == (b[1] & 0x1E) && (a[2] & 0x0C) == (b[2] & 0x0C) && monoA == monoB;
}

std::optional<Mp3FrameHeader> ParseFrameHeader(const std::uint8_t* b) {
  if (!IsFrameHeader(b)) return std::nullopt;
  Mp3FrameHeader h;
  const int version = (b[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  h.mpeg1 = version == 3;
  h.layer = 4 - ((b[1] >> 1) & 3);
  h.mono = (b[3] & 0xC0) == 0xC0;
  h.bitRateKbps = kBitRates[h.mpeg1 ? 0 : 1][h.layer - 1][b[2] >> 4];
  h.sampleRate = kRates[(b[2] >> 2) & 3] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  const bool padded = (b[2] >> 1) & 1;
  if (h.layer == 1) {
    h.samples = 384;
    h.bytes = h.bitRateKbps ? std::size_t(12000 * h.bitRateKbps / h.sampleRate + padded) * 4 : 0;
  } else {
    h.samples = (h.layer == 3 && !h.mpeg1) ? 576 : 1152;
    const int perKbps = h.samples / 8 * 1000;  // bytes per kbps per second of rate
    h.bytes = h.bitRateKbps ? std::size_t(perKbps * h.bitRateKbps / h.sampleRate + padded) : 0;
  }
  return h;
}

namespace {

// A Xing or Info frame's fields, and where LAME's extension stands in it (0
// when it holds none whose CRC matches).
struct XingFrame {
  Mp3InfoFrame info;
  std::size_t lameAt = 0;
};

std::optional<XingFrame> ReadXingFrame(const std::uint8_t* frame, std::size_t size) {
  if (size < 4) return std::nullopt;
  const std::optional<Mp3FrameHeader> header = ParseFrameHeader(frame);
  if (!header || header->layer != 3) return std::nullopt;
  // The Xing fields follow the side information, as LAME's decoder reads them.
  std::size_t at = 4 + SideInfoBytes(header->mpeg1, header->mono);
  if (at + 8 > size) return std::nullopt;
  if (std::memcmp(frame + at, "Xing", 4) != 0 && std::memcmp(frame + at, "Info", 4) != 0)
    return std::nullopt;
  const std::uint32_t flags = Be32(frame + at + 4);
  at += 8;
  XingFrame xing;
  Mp3InfoFrame& info = xing.info;
  info.vbr = frame[at - 8] == 'X';
  if (flags & 1) {
    if (at + 4 > size) return std::nullopt;
    info.frames = Be32(frame + at);
    at += 4;
  }
  if (flags & 2) {
    if (at + 4 > size) return std::nullopt;
    info.bytes = Be32(frame + at);
    at += 4;
  }
  if (flags & 4) at += 100;  // seek table
  if (flags & 8) at += 4;    // quality
  if (at + kLameBytes > size) return xing;

  const std::uint8_t* lame = frame + at;
  const std::uint16_t stored =
      static_cast<std::uint16_t>(lame[kLameCrcAt] << 8 | lame[kLameCrcAt + 1]);
  if (Crc16(frame, at + kLameCrcAt) == stored) {
    info.gapless = true;
    const std::uint8_t* d = lame + kLameDelayAt;
    info.encoderDelay = d[0] << 4 | d[1] >> 4;
    info.padding = (d[1] & 0x0F) << 8 | d[2];
    xing.lameAt = at;
  }
  return xing;
}

}  // namespace

std::optional<Mp3InfoFrame> ParseInfoFrame(const std::uint8_t* frame, std::size_t size) {
  const std::optional<XingFrame> xing = ReadXingFrame(frame, size);
  if (!xing) return std::nullopt;
  return xing->info;
}

bool SetInfoFrameDelay(std::uint8_t* frame, std::size_t size, int delay, int padding) {
  const std::optional<XingFrame> xing = ReadXingFrame(frame, size);
  if (!xing || xing->lameAt == 0 || delay < 0 || delay > 0xFFF || padding < 0 || padding > 0xFFF)
    return false;
  std::uint8_t* d = frame + xing->lameAt + kLameDelayAt;
  d[0] = static_cast<std::uint8_t>(delay >> 4);
  d[1] = static_cast<std::uint8_t>((delay & 0x0F) << 4 | padding >> 8);
  d[2] = static_cast<std::uint8_t>(padding & 0xFF);
  const std::uint16_t crc = Crc16(frame, xing->lameAt + kLameCrcAt);
  frame[xing->lameAt + kLameCrcAt] = static_cast<std::uint8_t>(crc >> 8);
  frame[xing->lameAt + kLameCrcAt + 1] = static_cast<std::uint8_t>(crc & 0xFF);
  return true;
}

std::size_t InfoFrameFieldBytes(bool mpeg1, bool mono) {
  return 4 + SideInfoBytes(mpeg1, mono) + kXingBytes + kLameBytes;
}

std::size_t Layer3FrameBytes(bool mpeg1, int kbps, int rate) {
  if (rate <= 0 || kbps <= 0) return 0;
  return static_cast<std::size_t>((mpeg1 ? 144000L : 72000L) * kbps / rate);
}

int SmallestInfoFrameKbps(bool mpeg1, int rate, bool mono) {
  for (int index = 1; index < 15; ++index) {
    const int kbps = kBitRates[mpeg1 ? 0 : 1][2][index];
    if (Layer3FrameBytes(mpeg1, kbps, rate) >= InfoFrameFieldBytes(mpeg1, mono)) return kbps;
  }
  return 0;
}

std::vector<std::uint8_t> MakeInfoFrame(const std::uint8_t* header, int kbps,
                                        const Mp3InfoFields& f) {
  const std::optional<Mp3FrameHeader> audio = ParseFrameHeader(header);
  if (!audio || audio->layer != 3) return {};
  const int* rates = kBitRates[audio->mpeg1 ? 0 : 1][2];
  const int index = static_cast<int>(std::find(rates + 1, rates + 15, kbps) - rates);
  if (index > 14) return {};
  const std::uint8_t first[4] = {header[0], header[1],
                                 static_cast<std::uint8_t>((header[2] & 0x0D) | index << 4),
                                 header[3]};
  const std::optional<Mp3FrameHeader> h = ParseFrameHeader(first);
  if (!h || h->layer != 3 || h->bytes < InfoFrameFieldBytes(h->mpeg1, h->mono)) return {};
  std::vector<std::uint8_t> frame(h->bytes, 0);
  std::copy(first, first + 4, frame.begin());
  frame[1] |= 0x01;  // no CRC: the fields stand right after the side information
  std::uint8_t* p = frame.data() + 4 + SideInfoBytes(h->mpeg1, h->mono);
  std::memcpy(p, "Info", 4);
  PutBe32(p + 4, 0x0F);  // frames, bytes, seek table and quality follow
  PutBe32(p + 8, f.frames);
  PutBe32(p + 12, f.bytes);
  // The seek table of a constant bit rate: each hundredth of the frames
  // starts at the same share of the bytes, counted from the stream's start.
  std::uint8_t* toc = p + 16;
  const double audioBytes = f.bytes > h->bytes ? double(f.bytes - h->bytes) : 0.0;
  for (std::size_t i = 1; i < kTocEntries && f.frames > 0 && f.bytes > 0; ++i) {
    const std::uint64_t k = i * std::uint64_t{f.frames} / kTocEntries;
    const double at = double(h->bytes) + audioBytes * double(k) / f.frames;
    toc[i] = static_cast<std::uint8_t>(std::min(255.0, 256.0 * at / f.bytes));
  }
  PutBe32(p + 116, static_cast<std::uint32_t>(std::clamp(f.quality, 0, 100)));

  std::uint8_t* lame = p + kXingBytes;
  std::memcpy(lame, f.encoder, std::min<std::size_t>(std::strlen(f.encoder), 9));
  lame[9] = 0x01;  // revision 0, constant bit rate
  lame[10] = static_cast<std::uint8_t>(std::clamp((f.lowpassHz + 50) / 100, 0, 255));
  // Peak and the two gains (8 bytes) stay 0: not measured.
  lame[19] = static_cast<std::uint8_t>((f.athType & 0x0F) | (f.nsPsyTune ? 0x10 : 0) |
                                       (f.safeJoint ? 0x20 : 0));
  lame[20] = static_cast<std::uint8_t>(std::clamp(f.kbps, 0, 255));
  const int sourceFreq = f.sourceRate <= 32000 ? 0 : f.sourceRate == 48000 ? 2
                         : f.sourceRate > 48000 ? 3 : 1;
  lame[24] = static_cast<std::uint8_t>((f.stereoMode & 7) << 2 | (f.nonOptimal ? 0x20 : 0) |
                                       sourceFreq << 6);
  // The MP3 gain (1 byte) stays 0; the preset of a constant bit rate is it.
  lame[26] = static_cast<std::uint8_t>((f.kbps >> 8) & 0x07);
  lame[27] = static_cast<std::uint8_t>(f.kbps & 0xFF);
  PutBe32(lame + 28, f.bytes);  // music length
  lame[32] = static_cast<std::uint8_t>(f.musicCrc >> 8);
  lame[33] = static_cast<std::uint8_t>(f.musicCrc & 0xFF);
  const int delay = std::clamp(f.delay, 0, 0xFFF), padding = std::clamp(f.padding, 0, 0xFFF);
  lame[kLameDelayAt] = static_cast<std::uint8_t>(delay >> 4);
  lame[kLameDelayAt + 1] = static_cast<std::uint8_t>((delay & 0x0F) << 4 | padding >> 8);
  lame[kLameDelayAt + 2] = static_cast<std::uint8_t>(padding & 0xFF);
  const std::uint16_t crc = Crc16(frame.data(), static_cast<std::size_t>(lame - frame.data()) +
                                                    kLameCrcAt);
  lame[kLameCrcAt] = static_cast<std::uint8_t>(crc >> 8);
  lame[kLameCrcAt + 1] = static_cast<std::uint8_t>(crc & 0xFF);
  return frame;
}

std::optional<Mp3InfoFrame> ParseVbriFrame(const std::uint8_t* frame, std::size_t size) {
  if (size < kVbriAt + kVbriBytes) return std::nullopt;
  const std::optional<Mp3FrameHeader> header = ParseFrameHeader(frame);
  if (!header || header->layer != 3 || header->bytes < kVbriAt + kVbriBytes) return std::nullopt;
  const std::uint8_t* v = frame + kVbriAt;
  if (std::memcmp(v, "VBRI", 4) != 0) return std::nullopt;
  Mp3InfoFrame info;
  info.vbr = true;
  info.vbri = true;
  info.bytes = Be32(v + 10);
  info.frames = Be32(v + 14);
  return info;
}

}  // namespace tarnwick
