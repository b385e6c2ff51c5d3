/*
 * Encodes a tone or given samples with LAME and puts other material around the frames to form
 * whole test files. The encoder is fed in chunks and flushed, and only then is its header frame
 * filled in at the front. The last function alters finished bytes without encoding again and
 * renews the checksum that the change upsets. Failures travel upwards as an empty string.
 */
#include "support/mp3_maker.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <memory>
#include <vector>

#include "support/mp3_probe.h"
#include "support/temp_dir.h"

namespace tarnwick::test {
namespace {

struct LameCloser {
  void operator()(lame_global_flags* flags) const { lame_close(flags); }
};

// Swallows LAME's messages, so refused settings show only in the empty result.
void Quiet(const char*, va_list) {}

// CRC-16 (polynomial 0x8005, reflected) of LAME's extension over `n` bytes.
std::uint16_t LameCrc(const char* data, std::size_t n) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= static_cast<std::uint8_t>(data[i]);
    // 0xA001 is 0x8005 with its bits reversed, to suit the shift to the right.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

}  // namespace

std::string EncodeTestMp3(const TestMp3Spec& spec) {
  std::unique_ptr<lame_global_flags, LameCloser> lame(lame_init());
  if (!lame || spec.channels < 1 || spec.channels > 2) return {};
  lame_global_flags* gf = lame.get();
  lame_set_errorf(gf, Quiet);
  lame_set_debugf(gf, Quiet);
  lame_set_msgf(gf, Quiet);
  lame_set_in_samplerate(gf, spec.sampleRate);
  // Equal input and output rates keep LAME from resampling to a rate of its own choice at low bit
  // rates.
  lame_set_out_samplerate(gf, spec.sampleRate);
  lame_set_num_channels(gf, spec.channels);
  if (spec.mode != Mp3Mode::kAuto) lame_set_mode(gf, static_cast<MPEG_mode>(spec.mode));
  // An average bit rate takes precedence over the vbr flag, and both over the constant bit rate.
  if (spec.abrKbps > 0) {
    lame_set_VBR(gf, vbr_abr);
    lame_set_VBR_mean_bitrate_kbps(gf, spec.abrKbps);
  } else if (spec.vbr) {
    lame_set_VBR(gf, vbr_default);
    lame_set_VBR_q(gf, spec.vbrQuality);
  } else {
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, spec.bitrate);
  }
  lame_set_free_format(gf, spec.freeFormat ? 1 : 0);
  lame_set_bWriteVbrTag(gf, spec.infoHeader ? 1 : 0);
  if (lame_init_params(gf) < 0) return {};

  const std::size_t frames = spec.samples.empty() ? spec.frames : spec.samples.size();
  // Given samples fill this vector completely, so the tone loop below then adds nothing.
  std::vector<short> left(spec.samples.begin(), spec.samples.end());
  const double kTwoPi = 6.283185307179586;
  for (std::size_t i = left.size(); i < frames; ++i) {
    const double v = spec.amplitude * 32767.0 *
                     std::sin(kTwoPi * spec.toneHz * static_cast<double>(i) / spec.sampleRate);
    left.push_back(static_cast<short>(std::lround(v)));
  }
  const std::vector<short> right = left;

  std::string out;
  // LAME's worst case is 1.25 times the samples plus 7200 bytes. A chunk of 2304 samples needs
  // 10080, and the buffer has 16416.
  std::vector<unsigned char> buffer(2 * 1152 * 4 + 7200);
  const std::size_t kChunk = 1152 * 2;
  for (std::size_t done = 0; done < frames; done += kChunk) {
    const int n = static_cast<int>(std::min(kChunk, frames - done));
    const int got = lame_encode_buffer(gf, left.data() + done, right.data() + done, n,
                                       buffer.data(), static_cast<int>(buffer.size()));
    if (got < 0) return {};
    out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(got));
  }
  // The encoder holds samples back; without the flush the end of the sound would be lost.
  const int tail = lame_encode_flush(gf, buffer.data(), static_cast<int>(buffer.size()));
  if (tail < 0) return {};
  out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(tail));

  if (spec.infoHeader) {
    // The encoder left room for the header frame at the start; fill it in.
    unsigned char tag[4096];
    // Asked for after the flush, because the header describes the whole stream. The size check
    // keeps the copy inside the output.
    const std::size_t size = lame_get_lametag_frame(gf, tag, sizeof tag);
    if (size == 0 || size > out.size()) return {};
    std::copy_n(tag, size, out.begin());
  }
  return out;
}

std::string Id3v2Tag(std::size_t totalBytes) {
  totalBytes = std::max<std::size_t>(totalBytes, 10);
  const std::size_t body = totalBytes - 10;
  // The explicit length is needed because the literal contains zero bytes.
  std::string tag("ID3\x03\x00\x00", 6);
  // Seven bits go in each byte. A total of 4096 leaves a body of 4086 = 31 * 128 + 118, stored as
  // 00 00 1F 76.
  tag += static_cast<char>((body >> 21) & 0x7F);
  tag += static_cast<char>((body >> 14) & 0x7F);
  tag += static_cast<char>((body >> 7) & 0x7F);
  tag += static_cast<char>(body & 0x7F);
  tag.append(body, '\0');
  return tag;
}

std::string AidHeader(std::uint16_t totalBytes) {
  std::string header("AiD\x01", 4);
  header += static_cast<char>(totalBytes & 0xFF);
  header += static_cast<char>(totalBytes >> 8);
  if (totalBytes > 6) header.append(totalBytes - 6u, '\0');
  return header;
}

Id3v1Record MakeId3v1(const std::string& title, const std::string& artist, std::uint8_t genre,
                      std::uint8_t track) {
  Id3v1Record record;
  record.bytes[0] = 'T';
  record.bytes[1] = 'A';
  record.bytes[2] = 'G';
  std::copy_n(title.begin(), std::min<std::size_t>(title.size(), 30),
              record.bytes.begin() + Id3v1Record::kTitle);
  std::copy_n(artist.begin(), std::min<std::size_t>(artist.size(), 30),
              record.bytes.begin() + Id3v1Record::kArtist);
  record.bytes[Id3v1Record::kTrack] = track;
  record.bytes[Id3v1Record::kGenre] = genre;
  return record;
}

std::string MakeTestMp3(const TestMp3File& file) {
  const std::string frames = EncodeTestMp3(file.audio);
  if (frames.empty()) return {};
  std::string bytes = file.prefix + frames;
  if (file.id3v1) bytes.append(reinterpret_cast<const char*>(file.id3v1->bytes.data()), 128);
  return bytes;
}

bool WriteTestMp3(const std::string& path, const TestMp3File& file) {
  const std::string bytes = MakeTestMp3(file);
  return !bytes.empty() && WriteFileBytes(path, bytes);
}

std::string WithoutFrameCount(std::string bytes, std::size_t prefix) {
  const Mp3FrameWalk walk = WalkMp3Frames(bytes);
  // The walk skips only an ID3v2 tag, so a prefix of another kind ends here with an empty result.
  if (walk.frames.empty() || walk.frames[0].offset != prefix) return {};
  const std::size_t frameEnd = prefix + walk.frames[0].size;
  const std::size_t tag = std::min(bytes.find("Info", prefix), bytes.find("Xing", prefix));
  if (tag + 12 > frameEnd || !(bytes[tag + 7] & 1)) return {};
  // The flags are a big-endian 32-bit field after the 4-byte name, so bit 0, "frame count
  // present", lies in its last byte.
  bytes[tag + 7] = static_cast<char>(bytes[tag + 7] & ~1);
  bytes.erase(tag + 8, 4);
  // The erase pulled everything behind it forward by four bytes; four zeros at the frame's end put
  // the next frame back at its old offset.
  bytes.insert(frameEnd - 4, 4, '\0');
  const std::size_t lame = bytes.find("LAME", tag);
  if (lame + 36 <= frameEnd) {
    // The checksum covers the frame from its start up to the checksum field itself, so both the
    // cleared flag and the move make the old value wrong.
    const std::uint16_t crc = LameCrc(bytes.data() + prefix, lame + 34 - prefix);
    bytes[lame + 34] = static_cast<char>(crc >> 8);
    bytes[lame + 35] = static_cast<char>(crc & 0xFF);
  }
  return bytes;
}

}  // namespace tarnwick::test
