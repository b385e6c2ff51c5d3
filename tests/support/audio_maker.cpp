/*
 * Generates repeatable test audio, writes it as Ogg Vorbis or 16-bit WAV, and decodes and measures
 * the result. Encoding goes from samples through libvorbis packets to Ogg pages collected in a
 * string, so a link can be re-paged or chained before it reaches the disk. PCM is interleaved:
 * channel c of frame f sits at f * channels + c. The frequency and lag measurements treat their
 * input as consecutive samples of one channel, so interleaved audio goes through ChannelOf first.
 */
#include "support/audio_maker.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace tarnwick::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Full scale is symmetric: 1.0 gives 32767 and -1.0 gives -32767. The clamp has to come before the
// cast, since converting an out-of-range double to an integer is undefined.
std::int16_t ToSample(double value) {
  const double scaled = std::round(value * 32767.0);
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

// Overwrites in place, so the string must already hold at + 4 bytes.
void PutLe32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Keeps the low `size` bytes of v, lowest first: 0x0102 with size 2 appends 02 01. Size must not
// exceed 4, the width of v.
void AppendLe(std::string& bytes, std::uint32_t v, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The page points into memory owned by libogg that later calls on the stream may reuse, so the
// bytes are copied out at once.
void AppendPage(std::string& bytes, const ogg_page& page) {
  bytes.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
  bytes.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
}

// The libvorbis encoder objects of one stream, released in every case.
struct Encoder {
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_dsp_state vd;
  vorbis_block vb;
  ogg_stream_state os;
  // Setup can stop halfway; these tell the destructor which objects were initialised and need
  // clearing.
  bool analysing = false, streaming = false;

  Encoder() {
    vorbis_info_init(&vi);
    vorbis_comment_init(&vc);
  }
  ~Encoder() {
    // Runs against the order of setup: the block belongs to the DSP state, and that refers to the
    // info, so the info goes last.
    if (streaming) ogg_stream_clear(&os);
    if (analysing) {
      vorbis_block_clear(&vb);
      vorbis_dsp_clear(&vd);
    }
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
  }
  // The library structs hold raw pointers, some to each other, so a copied Encoder would free them
  // twice.
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // Moves every finished packet into the stream and every full page into `out`.
  void Drain(std::string& out) {
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      // The packet argument is null because the packets are collected from the bitrate manager
      // below, which decides when one is ready.
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
        ogg_stream_packetin(&os, &packet);
        ogg_page page;
        while (ogg_stream_pageout(&os, &page) != 0) AppendPage(out, page);
      }
    }
  }
};

}  // namespace

// Gives each channel its own pitch, 300 Hz for channel 0 and 500 Hz for channel 1, so a
// measurement can tell swapped or mixed channels.
double ToneFrequency(int channel) { return 300.0 + 200.0 * channel; }

std::vector<std::int16_t> MakePcm(int channels, long rate, std::size_t frames, Signal signal,
                                  double amplitude, std::uint32_t seed) {
  std::vector<std::int16_t> pcm(frames * static_cast<std::size_t>(channels), 0);
  // The vector is zero-filled on construction, so it already is the silence asked for.
  if (signal == Signal::kSilence || channels <= 0 || rate <= 0) return pcm;
  // Xorshift never leaves a state of zero, which would make the noise constant. Seed 0 therefore
  // gives the same noise as seed 1.
  std::uint32_t state = seed ? seed : 1;
  for (std::size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      double value;
      if (signal == Signal::kTone) {
        value = amplitude * std::sin(2.0 * kPi * ToneFrequency(c) * static_cast<double>(f) /
                                     static_cast<double>(rate));
      } else {
        state ^= state << 13;  // xorshift32
        state ^= state >> 17;
        state ^= state << 5;
        // The state lies between 1 and 4294967295; dividing by half that maximum and subtracting 1
        // maps it to -1.0 to 1.0 before scaling.
        value = amplitude * (static_cast<double>(state) / 2147483647.5 - 1.0);
      }
      pcm[f * channels + c] = ToSample(value);
    }
  }
  return pcm;
}

// Encodes one complete logical stream. Samples in spec.pcm take precedence over the generated
// signal, and `bytes` is left empty when the result is false.
bool EncodeTestOgg(const TestOggSpec& spec, int serial, std::string& bytes) {
  bytes.clear();
  if (spec.channels < 1 || spec.channels > 8 || spec.rate <= 0) return false;
  const std::vector<std::int16_t> generated =
      spec.pcm.empty()
          ? MakePcm(spec.channels, spec.rate, spec.frames, spec.signal, spec.amplitude, spec.seed)
          : std::vector<std::int16_t>();
  // Binds to whichever vector applies without copying the caller's samples.
  const std::vector<std::int16_t>& pcm = spec.pcm.empty() ? generated : spec.pcm;
  // Integer division drops an incomplete last frame.
  const std::size_t frames = pcm.size() / static_cast<std::size_t>(spec.channels);

  Encoder enc;
  // A positive nominal rate selects bitrate-managed encoding, with -1 leaving the upper and lower
  // limits unset; otherwise the quality setting drives a variable rate.
  const int setup =
      spec.nominalBitRate > 0
          ? vorbis_encode_init(&enc.vi, spec.channels, spec.rate, -1, spec.nominalBitRate, -1)
          : vorbis_encode_init_vbr(&enc.vi, spec.channels, spec.rate, spec.quality);
  if (setup != 0) return false;
  if (vorbis_analysis_init(&enc.vd, &enc.vi) != 0) return false;
  vorbis_block_init(&enc.vd, &enc.vb);
  enc.analysing = true;
  ogg_stream_init(&enc.os, serial);
  enc.streaming = true;

  ogg_packet id, comments, books;
  vorbis_analysis_headerout(&enc.vd, &enc.vc, &id, &comments, &books);
  // The identification header with the requested bit-rate fields.
  std::string idBytes(reinterpret_cast<const char*>(id.packet), static_cast<std::size_t>(id.bytes));
  // The offsets follow from the header layout: 7 bytes of packet type and "vorbis", 4 of version,
  // 1 of channels and 4 of sample rate put the upper rate at 16, nominal at 20 and lower at 24.
  // Only the declared values change, not how the audio is encoded.
  if (spec.headerBitRateUpper) PutLe32(idBytes, 16, static_cast<std::uint32_t>(*spec.headerBitRateUpper));
  if (spec.headerBitRateNominal)
    PutLe32(idBytes, 20, static_cast<std::uint32_t>(*spec.headerBitRateNominal));
  if (spec.headerBitRateLower) PutLe32(idBytes, 24, static_cast<std::uint32_t>(*spec.headerBitRateLower));
  // The packet now borrows the string's memory, so idBytes must stay alive and unresized until
  // ogg_stream_packetin has copied it.
  id.packet = reinterpret_cast<unsigned char*>(idBytes.data());
  // The comment header is put together here: the library grows its packet
  // buffer 256 bytes at a time, which takes minutes for the comments of
  // many MiB that tests write under a sanitizer. Its own header without
  // comments ends with the count (0) and the framing bit.
  std::string commentBytes(reinterpret_cast<const char*>(comments.packet),
                           static_cast<std::size_t>(comments.bytes));
  if (commentBytes.size() < 5) return false;
  commentBytes.resize(commentBytes.size() - 5);
  const auto appendLe32 = [&](std::size_t value) {
    const std::size_t at = commentBytes.size();
    commentBytes.resize(at + 4);
    PutLe32(commentBytes, at, static_cast<std::uint32_t>(value));
  };
  appendLe32(spec.comments.size());
  for (const std::string& comment : spec.comments) {
    // Each comment is a length followed by its bytes without a terminator: "A=b" becomes 03 00 00
    // 00 and three characters.
    appendLe32(comment.size());
    commentBytes += comment;
  }
  commentBytes += '\x01';
  comments.packet = reinterpret_cast<unsigned char*>(commentBytes.data());
  comments.bytes = static_cast<long>(commentBytes.size());
  // Vorbis requires this order: identification, comments, codebooks. A decoder cannot start with
  // any other.
  ogg_stream_packetin(&enc.os, &id);
  ogg_stream_packetin(&enc.os, &comments);
  ogg_stream_packetin(&enc.os, &books);
  ogg_page page;
  while (ogg_stream_flush(&enc.os, &page) != 0) AppendPage(bytes, page);  // audio starts on a new page

  constexpr std::size_t kChunk = 1024;
  for (std::size_t done = 0; done < frames;) {
    // The last chunk may be shorter: 2500 frames go in as 1024, 1024 and 452.
    const std::size_t n = std::min(kChunk, frames - done);
    // The library wants one float array per channel, so the loop below de-interleaves. The arrays
    // must be filled before vorbis_analysis_wrote hands them over.
    float** buffer = vorbis_analysis_buffer(&enc.vd, static_cast<int>(n));
    for (int c = 0; c < spec.channels; ++c) {
      for (std::size_t i = 0; i < n; ++i)
        buffer[c][i] = static_cast<float>(pcm[(done + i) * spec.channels + c]) / 32768.0f;
    }
    vorbis_analysis_wrote(&enc.vd, static_cast<int>(n));
    enc.Drain(bytes);
    done += n;
  }
  // Writing zero frames marks the end of the audio. Without it the encoder would hold back its
  // last blocks and no packet would carry the end-of-stream flag.
  vorbis_analysis_wrote(&enc.vd, 0);
  enc.Drain(bytes);
  while (ogg_stream_flush(&enc.os, &page) != 0) AppendPage(bytes, page);
  return true;
}

// Rebuilds a link from the same packets with new page breaks and with granule positions lowered by
// `lowerBy`. It first unpacks the pages into whole packets, then recomputes each position from the
// block sizes. When the final position would fall below zero the result is false, though `out` has
// been filled.
bool RepageTestOgg(const std::string& link, bool audioOnHeaderPage, std::int64_t lowerBy,
                   std::string& out) {
  out.clear();
  const std::vector<std::string> pages = SplitOggPages(link);
  if (pages.empty()) return false;
  // Every packet of the link, whole, and the last page's position.
  std::vector<std::string> packets;
  std::int64_t lastGranule = 0;
  ogg_stream_state in;
  ogg_stream_init(&in, 0);
  for (std::string page : pages) {
    ogg_page view{};
    view.header = reinterpret_cast<unsigned char*>(page.data());
    // An Ogg page header is 27 fixed bytes plus a segment table whose length is in byte 26.
    view.header_len = 27 + static_cast<unsigned char>(page[26]);
    view.body = view.header + view.header_len;
    view.body_len = static_cast<long>(page.size()) - view.header_len;
    // The stream was opened with serial 0, and libogg refuses pages of another serial, so it takes
    // over the number of the link's first page.
    if (ogg_page_bos(&view)) ogg_stream_reset_serialno(&in, ogg_page_serialno(&view));
    ogg_stream_pagein(&in, &view);
    lastGranule = ogg_page_granulepos(&view);
    ogg_packet packet;
    while (ogg_stream_packetout(&in, &packet) == 1)
      packets.emplace_back(reinterpret_cast<const char*>(packet.packet),
                           static_cast<std::size_t>(packet.bytes));
  }
  // Read before the clear, which wipes the stream state.
  const int serial = in.serialno;
  ogg_stream_clear(&in);
  // Asks for the three headers and at least two audio packets.
  if (packets.size() < 5) return false;

  vorbis_info info;
  vorbis_comment comment;
  vorbis_info_init(&info);
  vorbis_comment_init(&comment);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  bool ok = true;
  std::int64_t decoded = 0;
  long lastBlock = -1;
  ogg_page page;
  for (std::size_t k = 0; k < packets.size() && ok; ++k) {
    ogg_packet packet{};
    packet.packet = reinterpret_cast<unsigned char*>(packets[k].data());
    packet.bytes = static_cast<long>(packets[k].size());
    packet.b_o_s = k == 0;
    packet.e_o_s = k + 1 == packets.size();
    packet.packetno = static_cast<ogg_int64_t>(k);
    if (k < 3) {
      // The headers must be parsed first, because vorbis_packet_blocksize looks up the block sizes
      // in `info`.
      ok = vorbis_synthesis_headerin(&info, &comment, &packet) == 0;
    } else {
      const long block = vorbis_packet_blocksize(&info, &packet);
      // Overlapping blocks complete a quarter of each block's size per packet pair: 256 followed
      // by 2048 yields (256 + 2048) / 4 = 576 frames. The first audio packet yields none, as it
      // has no predecessor.
      if (lastBlock > 0) decoded += (lastBlock + block) / 4;
      lastBlock = block;
      // The last packet uses the link's own final position rather than the computed sum, since
      // that position may trim the last block. With lowerBy 500, a computed 576 becomes 76, and
      // 128 is held at 0.
      packet.granulepos = packet.e_o_s ? lastGranule - lowerBy
                          : k == 3 ? 0
                                   : std::max<std::int64_t>(0, decoded - lowerBy);
    }
    ogg_stream_packetin(&os, &packet);
    // The headers (with the first audio packet, when asked) end on a page of
    // their own; the audio is paged as the encoder pages it.
    if (k == (audioOnHeaderPage ? 3u : 2u)) {
      while (ogg_stream_flush(&os, &page) != 0) AppendPage(out, page);
    } else if (k > 2) {
      while (ogg_stream_pageout(&os, &page) != 0) AppendPage(out, page);
    }
  }
  while (ogg_stream_flush(&os, &page) != 0) AppendPage(out, page);
  ogg_stream_clear(&os);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return ok && lastGranule - lowerBy >= 0;
}

bool WriteTestOggChain(const std::string& path, const std::vector<TestOggSpec>& links) {
  std::string all;
  // The links of a chain need different serial numbers, so this is counted up per link.
  int serial = 0x5EED;
  for (const TestOggSpec& link : links) {
    std::string bytes;
    if (!EncodeTestOgg(link, serial++, bytes)) return false;
    all += bytes;
  }
  // Opened after all links are encoded, so a failed encode leaves an existing file untouched.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(all.data(), static_cast<std::streamsize>(all.size()));
  // Flushing first brings errors from buffered data into the stream state that is returned.
  return static_cast<bool>(out.flush());
}

bool WriteTestOgg(const std::string& path, const TestOggSpec& spec) {
  return WriteTestOggChain(path, {spec});
}

bool WriteTestWav16(const std::string& path, int channels, long rate,
                    const std::vector<std::int16_t>& interleaved) {
  if (channels < 1 || rate <= 0) return false;
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(interleaved.size() * 2);
  const std::uint32_t blockAlign = static_cast<std::uint32_t>(channels) * 2;
  std::string bytes = "RIFF";
  // The RIFF size leaves out its own 8-byte prefix, so it is the 44-byte header less 8, plus the
  // data. For 100 stereo frames, dataBytes is 400 and this field 436.
  AppendLe(bytes, 36 + dataBytes, 4);
  bytes += "WAVEfmt ";
  AppendLe(bytes, 16, 4);
  AppendLe(bytes, 1, 2);  // PCM
  AppendLe(bytes, static_cast<std::uint32_t>(channels), 2);
  AppendLe(bytes, static_cast<std::uint32_t>(rate), 4);
  AppendLe(bytes, static_cast<std::uint32_t>(rate) * blockAlign, 4);
  AppendLe(bytes, blockAlign, 2);
  AppendLe(bytes, 16, 2);
  bytes += "data";
  AppendLe(bytes, dataBytes, 4);
  for (const std::int16_t s : interleaved) AppendLe(bytes, static_cast<std::uint16_t>(s), 2);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

std::vector<std::int16_t> DecodedOgg::Channel(int channel) const {
  return ChannelOf(samples, channels, channel);
}

// Resets `out`, then fills it as far as decoding gets. On a read error the samples so far are
// kept, which DecodableSeconds relies on.
bool DecodeOggFile(const std::string& path, DecodedOgg& out) {
  out = DecodedOgg();
  OggVorbis_File file;
  if (ov_fopen(path.c_str(), &file) < 0) return false;
  bool ok = true;
  const vorbis_info* info = ov_info(&file, -1);
  out.channels = info->channels;
  out.rate = info->rate;
  out.bitRateUpper = info->bitrate_upper;
  out.bitRateNominal = info->bitrate_nominal;
  out.bitRateLower = info->bitrate_lower;
  out.links = ov_streams(&file);
  if (const vorbis_comment* vc = ov_comment(&file, -1)) {
    if (vc->vendor) out.vendor = vc->vendor;
    for (int i = 0; i < vc->comments; ++i)
      out.comments.emplace_back(vc->user_comments[i], static_cast<std::size_t>(vc->comment_lengths[i]));
  }
  std::vector<char> buffer(8192);
  for (;;) {
    int link = 0;
    // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples; `link` receives the
    // index of the logical stream they came from.
    const long got = ov_read(&file, buffer.data(), static_cast<int>(buffer.size()), 0, 2, 1, &link);
    if (got == 0) break;
    // A negative count is a gap or damaged data. A link with another channel count also ends
    // decoding, because its samples would break the interleaving.
    if (got < 0 || ov_info(&file, link)->channels != out.channels) {
      ok = false;
      break;
    }
    const std::size_t n = static_cast<std::size_t>(got) / 2;
    const std::size_t at = out.samples.size();
    out.samples.resize(at + n);
    std::memcpy(out.samples.data() + at, buffer.data(), n * 2);
  }
  ov_clear(&file);
  return ok;
}

// Takes every `channels`-th sample from index `channel`: for channel 1 of 2, indices 1, 3, 5. A
// channel out of range gives an empty result.
std::vector<std::int16_t> ChannelOf(const std::vector<std::int16_t>& interleaved, int channels,
                                    int channel) {
  std::vector<std::int16_t> one;
  if (channels <= 0 || channel < 0 || channel >= channels) return one;
  one.reserve(interleaved.size() / channels);
  for (std::size_t i = static_cast<std::size_t>(channel); i < interleaved.size(); i += channels)
    one.push_back(interleaved[i]);
  return one;
}

// The level is relative to full scale: a constant 16384 gives 0.5, and a full-scale sine about
// 0.707.
double RmsLevel(const std::int16_t* samples, std::size_t count) {
  if (count == 0) return 0.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double v = samples[i] / 32768.0;
    sum += v * v;
  }
  return std::sqrt(sum / static_cast<double>(count));
}

double RmsLevel(const std::vector<std::int16_t>& samples) {
  return RmsLevel(samples.data(), samples.size());
}

// Measures the amplitude of one frequency with the Goertzel recurrence, which needs just two past
// values instead of a whole transform. A sine of amplitude A over N samples yields a magnitude
// near A * N / 2, hence the final factor 2 / N; a tone made at 0.5 reads about 0.5.
double ToneLevel(const std::vector<std::int16_t>& samples, long rate, double frequency) {
  if (samples.empty() || rate <= 0) return 0.0;
  const double w = 2.0 * kPi * frequency / static_cast<double>(rate);
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (const std::int16_t s : samples) {
    const double s0 = s / 32768.0 + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  // Rounding can push a power near zero slightly negative, and the square root would then be NaN.
  return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(samples.size());
}

double EstimateFrequency(const std::vector<std::int16_t>& samples, long rate) {
  if (samples.empty() || rate <= 0) return 0.0;
  int peak = 0;
  for (const std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  if (peak == 0) return 0.0;
  // Rising crossings with hysteresis, so coding noise near zero is not counted.
  const int threshold = std::max(1, peak / 10);
  std::size_t crossings = 0, first = 0, last = 0;
  bool below = samples[0] < -threshold;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    // Counts a crossing once the signal has gone from below -threshold to above +threshold;
    // wiggles between the two change nothing.
    if (below && samples[i] > threshold) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
      below = false;
    } else if (samples[i] < -threshold) {
      below = true;
    }
  }
  if (crossings < 2) return 0.0;
  // N crossings enclose N - 1 periods: 301 crossings spread over 44100 samples at 44100 Hz give
  // 300 Hz.
  return static_cast<double>(crossings - 1) * static_cast<double>(rate) /
         static_cast<double>(last - first);
}

// Returns each page as one string, header and body joined. Splitting stops at the first point
// where libogg finds no whole page in place, so a cut-off tail is left out.
std::vector<std::string> SplitOggPages(const std::string& bytes) {
  std::vector<std::string> pages;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
  std::memcpy(buffer, bytes.data(), bytes.size());
  ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    pages.emplace_back(reinterpret_cast<const char*>(page.header), page.header_len);
    pages.back().append(reinterpret_cast<const char*>(page.body), page.body_len);
  }
  ogg_sync_clear(&sync);
  return pages;
}

// Finds the shift by brute-force correlation of at most the first 16384 reference samples. A
// positive result means the signal is late: if reference sample 0 turns up at signal index 576,
// the lag is 576.
long BestLag(const std::vector<std::int16_t>& reference, const std::vector<std::int16_t>& signal,
             long maxLag) {
  long best = 0;
  double bestSum = -1e300;
  const long n = std::min(static_cast<long>(reference.size()), 16384L);
  const long m = static_cast<long>(signal.size());
  for (long lag = -maxLag; lag <= maxLag; ++lag) {
    double sum = 0;
    // Starts at -lag for negative lags, so that i + lag never indexes before the signal.
    for (long i = std::max(0L, -lag); i < n && i + lag < m; ++i)
      sum += static_cast<double>(reference[i]) * signal[i + lag];
    // The strict comparison keeps the earliest of equal sums, so silence or an empty input returns
    // -maxLag, not 0.
    if (sum > bestSum) {
      bestSum = sum;
      best = lag;
    }
  }
  return best;
}

}  // namespace tarnwick::test
