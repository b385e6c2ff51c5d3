/*
 * Makes Ogg Opus test data in memory and decodes files back for comparison. EncodeTestOpus drives
 * libopusenc, whose callback appends finished pages to a string; WriteTestOpusChain joins such
 * strings and writes them in one go, and WriteTestOpus is a chain of one link. MakeOggPage lays
 * out a page by hand and leaves the checksum to FixOggChecksum, which has to run after the last
 * change to the page.
 */
#include "support/opus_maker.h"

#include <ogg/ogg.h>
#include <opus/opusenc.h>
#include <opus/opusfile.h>  // TagLib has a header of that name too

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarnwick::test {
namespace {

int AppendPages(void* out, const unsigned char* data, opus_int32 size) {
  static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data),
                                         static_cast<std::size_t>(size));
  return 0;
}
int CloseNothing(void*) { return 0; }

}  // namespace

bool EncodeTestOpus(const TestOpusSpec& spec, int serial, std::string& bytes) {
  bytes.clear();
  const std::vector<std::int16_t> pcm =
      spec.pcm.empty()
          ? MakePcm(spec.channels, spec.rate, spec.frames, spec.signal, spec.amplitude)
          : spec.pcm;
  OggOpusComments* comments = ope_comments_create();
  for (const std::string& c : spec.comments) ope_comments_add_string(comments, c.c_str());
  const OpusEncCallbacks callbacks = {AppendPages, CloseNothing};
  int error = 0;
  OggOpusEnc* enc = ope_encoder_create_callbacks(&callbacks, &bytes, comments,
                                                 static_cast<opus_int32>(spec.rate), spec.channels,
                                                 spec.channels > 2 ? 1 : 0, &error);
  // libopusenc keeps its own copy of the comments, so they are freed before the check and a failed
  // creation does not leak them.
  ope_comments_destroy(comments);
  if (!enc) return false;
  // The serial and header gain must be set before the first write, because they go into the
  // stream's opening pages.
  bool ok = ope_encoder_ctl(enc, OPE_SET_SERIALNO(serial)) == OPE_OK &&
            ope_encoder_ctl(enc, OPUS_SET_BITRATE(spec.kbps * 1000)) == OPE_OK &&
            ope_encoder_ctl(enc, OPE_SET_HEADER_GAIN(spec.outputGainQ8)) == OPE_OK;
  const std::size_t frames = pcm.size() / static_cast<std::size_t>(spec.channels);
  if (ok && frames > 0)
    ok = ope_encoder_write(enc, pcm.data(), static_cast<int>(frames)) == OPE_OK;
  // The drain stands left of `&&` so that it runs even after a failed step; it pushes out buffered
  // audio and the last pages.
  ok = ope_encoder_drain(enc) == OPE_OK && ok;
  ope_encoder_destroy(enc);
  return ok;
}

bool WriteTestOpus(const std::string& path, const TestOpusSpec& spec) {
  return WriteTestOpusChain(path, {spec});
}

// Serials count up from 4242, since chained streams must differ in serial. The file is opened only
// after every link is encoded, so an encoding failure leaves an existing file untouched.
bool WriteTestOpusChain(const std::string& path, const std::vector<TestOpusSpec>& links) {
  std::string all;
  int serial = 4242;
  for (const TestOpusSpec& link : links) {
    std::string bytes;
    if (!EncodeTestOpus(link, serial++, bytes)) return false;
    all += bytes;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(all.data(), 1, all.size(), f) == all.size();
  return std::fclose(f) == 0 && written;
}

std::string MakeOggPage(int serial, long pageNumber, std::int64_t granule, bool bos, bool eos,
                        const std::string& body) {
  std::string page = "OggS";
  page += '\0';
  page += static_cast<char>((bos ? 2 : 0) | (eos ? 4 : 0));
  // Little-endian; the unsigned cast turns a granule of -1 into eight 0xFF bytes.
  for (int k = 0; k < 8; ++k) page += static_cast<char>(static_cast<std::uint64_t>(granule) >> (8 * k));
  for (int k = 0; k < 4; ++k) page += static_cast<char>(static_cast<std::uint32_t>(serial) >> (8 * k));
  for (int k = 0; k < 4; ++k) page += static_cast<char>(static_cast<std::uint32_t>(pageNumber) >> (8 * k));
  page += std::string(4, '\0');
  std::string lacing;
  std::size_t left = body.size();
  // A lacing value below 255 ends the packet: 600 bytes give 255, 255, 90, while 510 give 255,
  // 255, 0 and an empty body a single 0.
  for (; left >= 255; left -= 255) lacing += static_cast<char>(255);
  lacing += static_cast<char>(left);
  page += static_cast<char>(lacing.size());
  page += lacing;
  page += body;
  FixOggChecksum(page);
  return page;
}

void FixOggChecksum(std::string& page) {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&page[0]);
  ogg_page p{};
  p.header = bytes;
  // Byte 26 holds the segment count, so the page needs at least 27 bytes. libogg zeroes the old
  // checksum before computing, which lets this run again on a finished page.
  p.header_len = 27 + bytes[26];
  p.body = bytes + p.header_len;
  p.body_len = static_cast<long>(page.size()) - p.header_len;
  ogg_page_checksum_set(&p);
}

std::vector<float> DecodedOpus::Channel(int channel) const {
  std::vector<float> out;
  for (std::size_t i = static_cast<std::size_t>(channel); i < samples.size();
       i += static_cast<std::size_t>(channels))
    out.push_back(samples[i]);
  return out;
}

bool DecodeOpusFile(const std::string& path, DecodedOpus& out) {
  out = DecodedOpus();
  int error = 0;
  OggOpusFile* file = op_open_file(path.c_str(), &error);
  if (!file) return false;
  const OpusHead* head = op_head(file, 0);
  out.channels = head->channel_count;
  out.inputRate = static_cast<long>(head->input_sample_rate);
  out.preSkip = head->pre_skip;
  out.links = op_link_count(file);
  out.pcmTotal = op_pcm_total(file, -1);
  const OpusTags* tags = op_tags(file, 0);
  out.vendor = tags->vendor;
  for (int i = 0; i < tags->comments; ++i)
    out.comments.emplace_back(tags->user_comments[i], static_cast<std::size_t>(tags->comment_lengths[i]));
  // Room for the longest Opus packet, 120 ms or 5760 samples at 48 kHz, in 8 channels.
  std::vector<float> buffer(5760 * 8);
  bool ok = true;
  for (;;) {
    int link = 0;
    const int n = op_read_float(file, buffer.data(), static_cast<int>(buffer.size()), &link);
    if (n < 0) ok = false;
    if (n <= 0) break;
    // A link with another channel count would break the interleaving of `samples`, so decoding
    // stops there and fails; samples read earlier stay in `out`.
    if (op_channel_count(file, link) != out.channels) {
      ok = false;
      break;
    }
    out.samples.insert(out.samples.end(), buffer.begin(),
                       buffer.begin() + static_cast<std::ptrdiff_t>(n) * out.channels);
  }
  op_free(file);
  return ok;
}

// 1.0 scales to 32768 and is clipped to 32767, while -1.0 fits exactly as -32768.
std::vector<std::int16_t> ToS16(const std::vector<float>& samples) {
  std::vector<std::int16_t> out(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i)
    out[i] = static_cast<std::int16_t>(
        std::clamp(std::lrint(samples[i] * 32768.0f), -32768L, 32767L));
  return out;
}

}  // namespace tarnwick::test
