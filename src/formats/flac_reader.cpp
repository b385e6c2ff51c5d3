#include "formats/flac_reader.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "formats/flac_writer.h"
#include "formats/source_rate.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tags/vorbis_comment_map.h"

namespace tarnwick {
namespace {


// libFLAC's decoder errors as reasons for the row.
const char* ErrorText(FLAC__StreamDecoderErrorStatus status) {
  switch (status) {
    case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC: return "the FLAC stream lost sync";
    case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER: return "a FLAC frame header is damaged";
    case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:
      return "a FLAC frame fails its CRC check";
    case FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM:
      return "the FLAC stream uses reserved values";
    case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA:
      return "a FLAC metadata block is damaged";
  }
  return "the FLAC stream is damaged";
}

// "1:02" for a sample position.
std::string TimeAt(std::uint64_t samples, int rate) {
  const std::uint64_t seconds = rate > 0 ? samples / static_cast<std::uint64_t>(rate) : 0;
  const std::uint64_t s = seconds % 60;
  return std::to_string(seconds / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

// Where the "fLaC" marker must stand: at the start, or right after an
// ID3v2 tag. False for anything else, so that no other file is scanned.
bool StartsAsFlac(const std::string& path, int& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = errno;
    return false;
  }
  unsigned char head[10] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  if (in.gcount() < 4) return false;
  if (std::memcmp(head, "fLaC", 4) == 0) return true;
  if (in.gcount() < 10 || std::memcmp(head, "ID3", 3) != 0) return false;
  std::uint64_t size = 0;  // seven bits a byte
  for (int i = 6; i < 10; ++i) size = size << 7 | (head[i] & 0x7F);
  size += 10;                       // the tag's header
  if (head[5] & 0x10) size += 10;   // and its footer
  char marker[4] = {};
  in.seekg(static_cast<std::streamoff>(size));
  in.read(marker, 4);
  return in.gcount() == 4 && std::memcmp(marker, "fLaC", 4) == 0;
}

// A channel mask comment's value: "0x3F" or decimal; 0 when it is neither.
std::uint32_t ParseMask(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty() || text.size() > 8) return 0;
  std::uint32_t value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return 0;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
  }
  return value;
}

int BitCount(std::uint32_t v) {
  int n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

// A comment text as read: valid UTF-8 up to its first zero byte, else none.
bool CommentText(const FLAC__StreamMetadata_VorbisComment_Entry& entry, std::string& out) {
  std::string_view text(reinterpret_cast<const char*>(entry.entry), entry.length);
  if (const auto zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
  if (!IsValidUtf8(text)) return false;
  out.assign(text);
  return true;
}

// n decoded samples into the carrier, each shifted up to its full scale.
// This runs for every sample: the 32-bit carrier in pieces of a fixed count,
// which the compiler turns into vector code; the 16-bit one eight at a time
// with SSE2 where there is SSE2. A value beyond 16 bits (only a damaged
// stream decodes to one) is limited to the 16-bit range either way.
void ShiftInto(const FLAC__int32* in, std::int32_t* out, std::uint32_t n, int shift) {
  constexpr std::uint32_t kPiece = 16;
  std::uint32_t i = 0;
  for (; i + kPiece <= n; i += kPiece) {
    for (std::uint32_t k = 0; k < kPiece; ++k)
      out[i + k] = static_cast<std::int32_t>(static_cast<std::uint32_t>(in[i + k]) << shift);
  }
  for (; i < n; ++i) out[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(in[i]) << shift);
}

void ShiftInto(const FLAC__int32* in, std::int16_t* out, std::uint32_t n, int shift) {
  std::uint32_t i = 0;
#if defined(__SSE2__)
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (; i + 8 <= n; i += 8) {
    const __m128i a =
        _mm_sll_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), count);
    const __m128i b =
        _mm_sll_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4)), count);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
  }
#endif
  for (; i < n; ++i) {
    const std::int64_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(in[i]) << shift);
    out[i] = static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
  }
}

// The carrier of a stream's samples: 16 bits up to 16 bits per sample,
// else 32 at full scale.
SampleFormat CarrierOf(int bits) {
  return bits <= 16 ? SampleFormat{SampleType::kS16, bits} : SampleFormat{SampleType::kS32, bits};
}

}  // namespace

// libFLAC's decoder with the state its callbacks fill: the facts and
// comments while the metadata is read, then one frame at a time in the
// carrier type, handed out in blocks by Read.
struct CFlacReader::Decoder {
  FLAC__StreamDecoder* flac = nullptr;
  bool haveInfo = false;
  FLAC__StreamMetadata_StreamInfo info{};
  std::vector<std::string>* comments = nullptr;
  std::uint32_t mask = 0;

  SampleFormat carrier;
  std::vector<std::vector<std::int16_t>> narrow;  // per channel, carrier kS16
  std::vector<std::vector<std::int32_t>> wide;    // per channel, carrier kS32
  std::uint32_t frameLength = 0, framePos = 0;
  std::uint64_t decoded = 0;                      // samples per channel, every frame so far

  std::string error;  // the first error libFLAC reported, with where it was

  ~Decoder() {
    if (flac) FLAC__stream_decoder_delete(flac);
  }

  static FLAC__StreamDecoderWriteStatus OnFrame(const FLAC__StreamDecoder*,
                                                const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* client) {
    Decoder& d = *static_cast<Decoder*>(client);
    const FLAC__FrameHeader& h = frame->header;
    if (!d.haveInfo || h.channels != d.info.channels ||
        h.bits_per_sample != d.info.bits_per_sample || h.sample_rate != d.info.sample_rate) {
      d.Report("a FLAC frame does not match the stream's format");
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const std::uint32_t n = h.blocksize;
    const int shift = (d.carrier.type == SampleType::kS16 ? 16 : 32) - d.carrier.validBits;
    for (std::uint32_t c = 0; c < h.channels; ++c) {
      if (d.carrier.type == SampleType::kS16) {
        std::vector<std::int16_t>& out = d.narrow[c];
        if (out.size() < n) out.resize(n);
        ShiftInto(buffer[c], out.data(), n, shift);
      } else {
        std::vector<std::int32_t>& out = d.wide[c];
        if (out.size() < n) out.resize(n);
        ShiftInto(buffer[c], out.data(), n, shift);
      }
    }
    d.frameLength = n;
    d.framePos = 0;
    d.decoded += n;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }

  static void OnMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block,
                         void* client) {
    Decoder& d = *static_cast<Decoder*>(client);
    if (block->type == FLAC__METADATA_TYPE_STREAMINFO) {
      d.info = block->data.stream_info;
      d.haveInfo = true;
      return;
    }
    if (block->type != FLAC__METADATA_TYPE_VORBIS_COMMENT || !d.comments) return;
    const FLAC__StreamMetadata_VorbisComment& vc = block->data.vorbis_comment;
    for (FLAC__uint32 i = 0; i < vc.num_comments; ++i) {
      std::string text;
      if (!CommentText(vc.comments[i], text)) continue;
      const std::size_t eq = text.find('=');
      if (eq != std::string::npos &&
          EqualsIgnoreAsciiCase(std::string_view(text).substr(0, eq), kChannelMaskKey)) {
        d.mask = ParseMask(std::string_view(text).substr(eq + 1));
        continue;
      }
      d.comments->push_back(std::move(text));
    }
  }

  static void OnError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status,
                      void* client) {
    static_cast<Decoder*>(client)->Report(ErrorText(status));
  }

  void Report(const char* what) {
    if (!error.empty()) return;
    error = what;
    if (haveInfo && decoded > 0)
      error += " after " + TimeAt(decoded, static_cast<int>(info.sample_rate));
  }

  const void* Channel(std::uint32_t c) const {
    return carrier.type == SampleType::kS16 ? static_cast<const void*>(narrow[c].data() + framePos)
                                            : static_cast<const void*>(wide[c].data() + framePos);
  }
};

CFlacReader::CFlacReader() = default;

CFlacReader::~CFlacReader() { Close(); }

void CFlacReader::Close() {
  m_decoder.reset();
  m_path.clear();
  m_info = FlacStreamInfo();
  m_facts = StreamFacts();
  m_comments.clear();
  m_error.clear();
  m_ended = false;
}

Status CFlacReader::OpenSource(const std::string& path) {
  Close();
  const auto refuse = [this](Status::Code code, std::string reason) {
    Close();
    return Status::Fail(code, std::move(reason));
  };
  int openError = 0;
  if (!StartsAsFlac(path, openError)) {
    if (openError != 0) return refuse(Status::Code::CannotOpen, std::strerror(openError));
    return refuse(Status::Code::Damaged, "not a FLAC file");
  }
  m_decoder = std::make_unique<Decoder>();
  Decoder& d = *m_decoder;
  d.comments = &m_comments;
  d.flac = FLAC__stream_decoder_new();
  if (!d.flac) return refuse(Status::Code::CannotOpen, "the FLAC decoder could not be made");
  FLAC__stream_decoder_set_md5_checking(d.flac, true);
  FLAC__stream_decoder_set_metadata_respond(d.flac, FLAC__METADATA_TYPE_VORBIS_COMMENT);
  errno = 0;
  if (FLAC__stream_decoder_init_file(d.flac, path.c_str(), Decoder::OnFrame, Decoder::OnMetadata,
                                     Decoder::OnError, &d) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    const int error = errno;
    return refuse(Status::Code::CannotOpen,
                  error != 0 ? std::strerror(error) : "the file could not be opened");
  }
  if (!FLAC__stream_decoder_process_until_end_of_metadata(d.flac) || !d.error.empty() ||
      !d.haveInfo)
    return refuse(Status::Code::Damaged, d.error.empty() ? "damaged FLAC header" : d.error);
  d.comments = nullptr;

  const FLAC__StreamMetadata_StreamInfo& si = d.info;
  if (!IsSourceRate(si.sample_rate)) return refuse(Status::Code::Unsupported,
                                                   UnsupportedSourceRate(si.sample_rate));
  if (si.channels < 1 || si.channels > FLAC__MAX_CHANNELS || si.bits_per_sample < 4 ||
      si.bits_per_sample > 32)
    return refuse(Status::Code::Damaged, "damaged FLAC header");
  m_info.rate = static_cast<int>(si.sample_rate);
  m_info.channels = static_cast<int>(si.channels);
  m_info.bitsPerSample = static_cast<int>(si.bits_per_sample);
  m_info.samples = si.total_samples;
  m_info.md5Set = std::any_of(std::begin(si.md5sum), std::end(si.md5sum),
                              [](FLAC__byte b) { return b != 0; });
  FLAC__uint64 position = 0;
  if (FLAC__stream_decoder_get_decode_position(d.flac, &position)) m_info.audioOffset = position;

  d.carrier = CarrierOf(m_info.bitsPerSample);
  const std::size_t room = std::max<std::size_t>(si.max_blocksize, 1);
  if (d.carrier.type == SampleType::kS16)
    d.narrow.assign(si.channels, std::vector<std::int16_t>(room));
  else
    d.wide.assign(si.channels, std::vector<std::int32_t>(room));

  m_path = path;
  m_facts.rate = m_info.rate;
  m_facts.layout = d.mask != 0 && BitCount(d.mask) == m_info.channels
                       ? WaveLayout(m_info.channels, d.mask)
                       : FlacLayout(m_info.channels);
  m_facts.sample = d.carrier;
  m_facts.bufferChannels = m_info.channels;
  m_facts.length = m_info.samples;
  m_facts.blockSamples = m_info.samples;
  // Nothing past the metadata: a file of no audio, which converts to an
  // empty target; frames of which nothing decodes fail instead.
  const std::optional<std::uint64_t> size = GetFileSize(path);
  m_facts.holdsNoAudio =
      m_info.samples == 0 && m_info.audioOffset > 0 && size && *size <= m_info.audioOffset;
  return Status::Ok();
}

ReadStatus CFlacReader::Fail(std::string reason) {
  m_error = std::move(reason);
  m_ended = true;
  return ReadStatus::kError;
}

// The end of the frames: the length STREAMINFO states, then the signature.
ReadStatus CFlacReader::EndOfStream() {
  Decoder& d = *m_decoder;
  if (m_info.samples > 0 && d.decoded < m_info.samples) {
    return Fail("the FLAC file ends early, after " + TimeAt(d.decoded, m_info.rate) + " of " +
                TimeAt(m_info.samples, m_info.rate));
  }
  if (!FLAC__stream_decoder_finish(d.flac))
    return Fail("the decoded audio does not match the FLAC file's MD5 signature");
  m_ended = true;
  return ReadStatus::kEnd;
}

ReadStatus CFlacReader::Read(void* const* channels, std::uint32_t& count) {
  count = 0;
  if (!m_decoder || m_ended) return m_error.empty() ? ReadStatus::kEnd : ReadStatus::kError;
  Decoder& d = *m_decoder;
  while (d.framePos == d.frameLength) {
    // A stream that states its length ends there: whatever follows its
    // last frame (an appended tag, say) is not audio.
    if (m_info.samples > 0 && d.decoded >= m_info.samples) return EndOfStream();
    d.frameLength = d.framePos = 0;
    const bool processed = FLAC__stream_decoder_process_single(d.flac);
    if (!d.error.empty()) return Fail(d.error);
    if (!processed) return Fail("the FLAC decoder failed");
    if (d.frameLength == 0 &&
        FLAC__stream_decoder_get_state(d.flac) == FLAC__STREAM_DECODER_END_OF_STREAM)
      return EndOfStream();
  }
  std::uint32_t n = std::min(kMaxBlock, d.frameLength - d.framePos);
  if (m_info.samples > 0) {
    // A last frame that runs past the stated length is cut there.
    const std::uint64_t at = d.decoded - d.frameLength + d.framePos;
    if (at >= m_info.samples) return EndOfStream();
    n = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, m_info.samples - at));
  }
  count = n;
  const std::size_t bytes = count * BytesPerSample(d.carrier.type);
  for (int c = 0; c < m_info.channels; ++c)
    std::memcpy(channels[c], d.Channel(static_cast<std::uint32_t>(c)), bytes);
  d.framePos += count;
  return ReadStatus::kData;
}

std::uint64_t CFlacReader::CountFrames() {
  if (!m_decoder) return 0;
  FLAC__StreamDecoder* flac = m_decoder->flac;
  std::uint64_t total = 0;
  while (FLAC__stream_decoder_skip_single_frame(flac) &&
         FLAC__stream_decoder_get_state(flac) != FLAC__STREAM_DECODER_END_OF_STREAM)
    total += FLAC__stream_decoder_get_blocksize(flac);
  m_ended = true;
  return total;
}

SourceTag CFlacReader::ReadTag() {
  SourceTag tag;
  if (m_path.empty()) return tag;
  TagSet tags = TagSetFromComments(m_comments);
  tag.seven = SevenTexts(tags);
  // The pictures, read one at a time, until a front cover is held.
  FLAC__Metadata_SimpleIterator* blocks = FLAC__metadata_simple_iterator_new();
  if (blocks && FLAC__metadata_simple_iterator_init(blocks, m_path.c_str(), true, false)) {
    do {
      if (FLAC__metadata_simple_iterator_get_block_type(blocks) != FLAC__METADATA_TYPE_PICTURE)
        continue;
      if (tags.Picture() && tags.Picture()->type == kFrontCover) break;
      FLAC__StreamMetadata* block = FLAC__metadata_simple_iterator_get_block(blocks);
      if (!block) continue;
      const FLAC__StreamMetadata_Picture& p = block->data.picture;
      TagPicture picture;
      // The type as stored: libFLAC keeps any 32-bit value in its enum, so
      // the field is read as the number it holds; one no list names is
      // "other" (0).
      static_assert(sizeof p.type == sizeof(std::uint32_t), "the picture type is 32 bits");
      std::uint32_t type = 0;
      std::memcpy(&type, &p.type, sizeof type);
      picture.type = type <= FLAC__STREAM_METADATA_PICTURE_TYPE_PUBLISHER_LOGOTYPE ? type : 0;
      if (p.mime_type) picture.mime = p.mime_type;
      if (p.description) {
        const std::string description(reinterpret_cast<const char*>(p.description));
        if (IsValidUtf8(description)) picture.description = description;
      }
      picture.width = p.width;
      picture.height = p.height;
      picture.depth = p.depth;
      picture.colors = p.colors;
      if (p.data) picture.data.assign(reinterpret_cast<const char*>(p.data), p.data_length);
      FLAC__metadata_object_delete(block);
      tags.OfferPicture(std::move(picture));
    } while (FLAC__metadata_simple_iterator_next(blocks));
  }
  if (blocks) FLAC__metadata_simple_iterator_delete(blocks);
  tag.whole = std::move(tags);
  return tag;
}

}  // namespace tarnwick
