#include "formats/wav_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <gsm.h>

#include "formats/ima_adpcm_decoder.h"
#include "formats/mp3_reader.h"
#include "formats/ms_adpcm_decoder.h"
#include "formats/riff_info_reader.h"
#include "formats/sample_convert.h"
#include "formats/source_rate.h"

namespace tarnwick {
namespace {

// "what 0x0161": a format tag as the reason of a refusal.
std::string HexTagText(const char* what, unsigned tag) {
  char text[64];
  std::snprintf(text, sizeof text, "%s 0x%04X", what, tag);
  return text;
}

}  // namespace
namespace {

constexpr std::size_t kRecordBytes = 16;       // format record read from every "fmt " chunk
constexpr std::uint32_t kMaxFormatBytes = 4096;  // enough for any extension read here
constexpr std::size_t kGsmBlockBytes = 65;     // two WAV49-packed frames
constexpr std::size_t kGsmFirstFrameBytes = 33;
constexpr std::size_t kGsmBlockSamples = 320;
constexpr std::size_t kGsmFrameSamples = 160;
constexpr unsigned kMaxPcmChannels = kMaxWaveChannels;

inline std::uint16_t ReadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int16_t ReadS16(const std::uint8_t* p) { return static_cast<std::int16_t>(ReadU16(p)); }
inline std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Wider samples come to 16 bits rounded to the nearest step (halves up),
// without dither: a 16-bit signal that was widened comes back exactly, and
// the error of any other stays within half a step.

// Wide samples are delivered whole: integers at full 32-bit scale (the
// valid bits kept, those below cleared), floats as they are.
inline std::int32_t Pcm24ToS32(const std::uint8_t* p, std::int32_t mask) {
  const std::int32_t v =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) << 8) >> 8;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v & mask) << 8);
}

inline std::int32_t Pcm32ToS32(const std::uint8_t* p, std::int32_t mask) {
  return static_cast<std::int32_t>(ReadU32(p)) & mask;
}

inline float Float32Of(const std::uint8_t* p) {
  const std::uint32_t bits = ReadU32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

inline double Float64Of(const std::uint8_t* p) {
  const std::uint64_t bits = ReadU32(p) | (static_cast<std::uint64_t>(ReadU32(p + 4)) << 32);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

inline bool IsAsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Sample k of frame i (of `channels` samples of kBytes bytes each) becomes
// out[k][i] = convert(sample); mono and stereo have their own loops so the
// compiler can vectorise them.
template <std::size_t kBytes, typename Sample, typename Convert>
void SplitFrames(const std::uint8_t* data, std::size_t frames, std::size_t channels,
                 void* const* out, Convert convert) {
  if (channels == 1) {
    auto* mono = static_cast<Sample*>(out[0]);
    for (std::size_t i = 0; i < frames; ++i) mono[i] = convert(data + i * kBytes);
  } else if (channels == 2) {
    auto* left = static_cast<Sample*>(out[0]);
    auto* right = static_cast<Sample*>(out[1]);
    for (std::size_t i = 0; i < frames; ++i) {
      const std::uint8_t* frame = data + i * 2 * kBytes;
      left[i] = convert(frame);
      right[i] = convert(frame + kBytes);
    }
  } else {
    const std::size_t frameBytes = channels * kBytes;
    for (std::size_t k = 0; k < channels; ++k) {
      auto* channel = static_cast<Sample*>(out[k]);
      const std::uint8_t* first = data + k * kBytes;
      for (std::size_t i = 0; i < frames; ++i) channel[i] = convert(first + i * frameBytes);
    }
  }
}

// Clears the bits below the valid ones of 1 and 2-byte samples (those of
// wider ones are cleared as they are widened).
template <typename Sample>
void ClearBelowValidBits(void* const* channels, std::size_t channelCount, std::size_t frames,
                         std::int32_t mask) {
  if (mask == -1) return;
  for (std::size_t k = 0; k < channelCount; ++k) {
    auto* samples = static_cast<Sample*>(channels[k]);
    for (std::size_t i = 0; i < frames; ++i) samples[i] = static_cast<Sample>(samples[i] & mask);
  }
}

}  // namespace

CWavReader::CWavReader() = default;

CWavReader::~CWavReader() { Close(); }

bool CWavReader::Open(const std::string& path) {
  Close();
  m_file = std::fopen(path.c_str(), "rb");
  if (!m_file) {
    m_error = std::strerror(errno);
    return false;
  }
  m_path = path;
  if (!WalkChunks()) {
    std::string error = m_error.empty() ? "damaged or unsupported WAVE header" : m_error;
    Close();
    m_error = std::move(error);
    return false;
  }
  return true;
}

bool CWavReader::WalkChunks() {
  std::rewind(m_file);
  std::uint8_t riff[12];
  // RF64 and BW64 files keep their 64-bit sizes in a "ds64" chunk.
  const auto isRiffId = [](const std::uint8_t* id) {
    return std::memcmp(id, "RIFF", 4) == 0 || std::memcmp(id, "RF64", 4) == 0 ||
           std::memcmp(id, "BW64", 4) == 0;
  };
  if (std::fread(riff, 1, 8, m_file) != 8 || !isRiffId(riff) ||
      std::fread(riff + 8, 1, 4, m_file) != 4 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    m_error = "not a RIFF WAVE file";
    return false;
  }
  const bool wide = std::memcmp(riff, "RIFF", 4) != 0;

  m_totalSamples = 0;
  m_factSamples.reset();
  m_dataSize = m_dataRemaining = 0;
  m_bitsPerSample = m_channels = 0;
  m_kind = Kind::None;
  m_waveFormat = WaveFormatEx{};

  bool formatAccepted = false;
  std::optional<std::uint64_t> wideDataSize;  // from "ds64"
  std::uint8_t chunk[8];
  while (std::fread(chunk, 1, sizeof chunk, m_file) == sizeof chunk) {
    const std::uint32_t size = ReadU32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (!ReadFormatChunk(size)) return false;
      formatAccepted = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // In a 64-bit file a data size of all ones stands for the ds64 size.
      const std::uint64_t dataSize = size == 0xFFFFFFFFu && wideDataSize ? *wideDataSize : size;
      return formatAccepted && DataStep(dataSize);
    } else if (std::memcmp(chunk, "fact", 4) == 0 && size >= 4) {
      // The exact sample count of compressed data, whose last block is
      // padded to its full size.
      std::uint8_t count[4];
      if (std::fread(count, 1, sizeof count, m_file) != sizeof count || !SkipBytes(size - 4))
        return false;
      m_factSamples = ReadU32(count);
    } else if (wide && std::memcmp(chunk, "ds64", 4) == 0 && size >= 24) {
      // RIFF size, data size and sample count, each 64 bits, then a table
      // of other large chunks that nothing here needs.
      std::uint8_t sizes[24];
      if (std::fread(sizes, 1, sizeof sizes, m_file) != sizeof sizes ||
          !SkipBytes(size - sizeof sizes))
        return false;
      const std::uint64_t dataSize =
          ReadU32(sizes + 8) | (static_cast<std::uint64_t>(ReadU32(sizes + 12)) << 32);
      wideDataSize = dataSize;
    } else if (!SkipBytes(size)) {
      return false;
    }
    // Pass over pad bytes and other filler before the next identifier.
    if (!SkipToChunkId()) return false;
  }
  return false;
}

bool CWavReader::ReadFormatChunk(std::uint32_t size) {
  if (size < kRecordBytes) return false;
  std::vector<std::uint8_t> body(std::min(size, kMaxFormatBytes));
  body.resize(std::fread(body.data(), 1, body.size(), m_file));
  if (body.size() < kRecordBytes) return false;
  if (!ApplyFormat(body, size)) return false;
  return SkipBytes(size - body.size());
}

bool CWavReader::ApplyFormat(const std::vector<std::uint8_t>& body, std::uint32_t chunkSize) {
  WaveFormatEx f;
  f.formatTag = ReadU16(&body[0]);
  f.channels = ReadU16(&body[2]);
  f.samplesPerSec = ReadU32(&body[4]);
  f.avgBytesPerSec = ReadU32(&body[8]);
  f.blockAlign = ReadU16(&body[12]);
  f.bitsPerSample = ReadU16(&body[14]);

  if (!IsSourceRate(f.samplesPerSec)) {
    m_error = UnsupportedSourceRate(f.samplesPerSec);
    return false;
  }
  m_waveFormat = f;
  m_sampleRate = f.samplesPerSec;
  m_channelMask = 0;
  m_containerBytes = 0;
  m_validMask = -1;
  m_validBits = f.bitsPerSample;
  m_kind = Kind::None;
  m_samplesPerBlock = 0;
  m_msAdpcm.reset();
  m_imaAdpcm.reset();
  m_mp3.reset();
  // A record without channels or block size describes no decodable data.
  if (f.channels == 0 || f.blockAlign == 0) return false;

  // A 16-bit extension field, only when it lies inside the chunk.
  auto extField = [&body](std::size_t offset, std::uint16_t& value) {
    if (offset + 2 > body.size()) return false;
    value = ReadU16(&body[offset]);
    return true;
  };
  std::uint16_t extra = 0;
  std::uint16_t samplesPerBlock = 0;

  switch (f.formatTag) {
    case WAVE_FORMAT_PCM:
      if (f.channels > kMaxPcmChannels ||
          !AcceptIntegerPcm(f.bitsPerSample, 0, f.channels, f.blockAlign))
        return false;
      m_channels = f.channels;
      return true;
    case WAVE_FORMAT_IEEE_FLOAT:
      if (f.channels > kMaxPcmChannels) return false;
      m_kind = Kind::Float;
      m_bitsPerSample = 16;
      m_channels = f.channels;
      return true;
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW:
      if (f.channels > 2) return false;
      m_kind = f.formatTag == WAVE_FORMAT_ALAW ? Kind::Alaw : Kind::Ulaw;
      m_bitsPerSample = 16;
      m_channels = f.channels;
      return true;
    case WAVE_FORMAT_ADPCM: {
      std::uint16_t count = 0;
      if (!extField(16, extra) || extra <= 3 || !extField(18, samplesPerBlock) ||
          !extField(20, count))
        return false;
      if (count == 0 || count > CMsAdpcmDecoder::kMaxCoefficients) return false;
      if (body.size() < 22 + 4u * count) return false;
      std::vector<CMsAdpcmDecoder::Coefficients> coefficients(count);
      for (std::size_t i = 0; i < count; ++i) {
        coefficients[i].coef1 = ReadS16(&body[22 + 4 * i]);
        coefficients[i].coef2 = ReadS16(&body[24 + 4 * i]);
      }
      if (!CMsAdpcmDecoder::IsConsistent(f, samplesPerBlock, count)) return false;
      m_msAdpcm = std::make_unique<CMsAdpcmDecoder>(f, samplesPerBlock, std::move(coefficients));
      m_kind = Kind::MsAdpcm;
      break;
    }
    case WAVE_FORMAT_IMA_ADPCM:
      if (!extField(16, extra) || extra < 2 || !extField(18, samplesPerBlock)) return false;
      if (!CImaAdpcmDecoder::IsConsistent(f, samplesPerBlock)) return false;
      m_imaAdpcm = std::make_unique<CImaAdpcmDecoder>(f, samplesPerBlock);
      m_kind = Kind::ImaAdpcm;
      break;
    case WAVE_FORMAT_GSM610:
      if (f.blockAlign != kGsmBlockBytes || chunkSize < 20 || f.channels > 2) return false;
      if (!extField(16, extra) || extra < 2 || !extField(18, samplesPerBlock) ||
          samplesPerBlock != kGsmBlockSamples)
        return false;
      m_kind = Kind::Gsm;
      break;
    case WAVE_FORMAT_MPEG:
    case WAVE_FORMAT_MPEGLAYER3:
      m_mp3 = std::make_unique<CMp3Reader>();
      m_kind = Kind::Mpeg;
      break;
    case WAVE_FORMAT_EXTENSIBLE: {
      // cbSize, wValidBitsPerSample, dwChannelMask, then the sub-format GUID,
      // whose first two bytes are the tag it stands for.
      std::uint16_t sub = 0, valid = 0;
      if (!extField(16, extra) || extra < 22 || !extField(18, valid) || !extField(24, sub) ||
          body.size() < 40) {
        m_error = "unsupported WAVE format (extensible)";
        return false;
      }
      // The rest of the GUID is the same for every sub-format named by a tag.
      static constexpr std::uint8_t kTagGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
      const bool tagGuid = std::memcmp(&body[26], kTagGuidTail, sizeof kTagGuidTail) == 0;
      if (!tagGuid || (sub != WAVE_FORMAT_PCM && sub != WAVE_FORMAT_IEEE_FLOAT)) {
        m_error = HexTagText("unsupported WAVE sub-format", sub);
        return false;
      }
      const unsigned bits = f.bitsPerSample;
      if (f.channels > kMaxPcmChannels || valid > bits) return false;
      if (sub == WAVE_FORMAT_PCM) {
        if (!AcceptIntegerPcm(bits, valid, f.channels, f.blockAlign)) return false;
      } else {
        m_kind = Kind::Float;
        m_bitsPerSample = 16;
      }
      m_channelMask = ReadU32(&body[20]);
      m_waveFormat.extraSize = extra;
      m_channels = f.channels;
      return true;
    }
    default:
      m_error = HexTagText("unsupported WAVE format", f.formatTag);
      return false;
  }
  m_waveFormat.extraSize = extra;
  m_samplesPerBlock = samplesPerBlock;
  m_bitsPerSample = 16;
  m_channels = f.channels;
  return true;
}

bool CWavReader::AcceptIntegerPcm(unsigned bits, unsigned validBits, unsigned channels,
                                  unsigned blockAlign) {
  // The container is the record's width in whole bytes, or the wider one
  // the block size gives each sample (20 bits in 4 bytes); the valid bits
  // are its upper ones (an extensible record's 0 means all of them).
  if (bits == 0 || bits > 32) {
    char text[64];
    std::snprintf(text, sizeof text, "unsupported sample width: %u bits",
                  validBits > 32 ? validBits : bits);
    m_error = text;
    return false;
  }
  m_containerBytes = (bits + 7) / 8;
  if (blockAlign % channels == 0 && blockAlign / channels > m_containerBytes &&
      blockAlign / channels <= 4)
    m_containerBytes = blockAlign / channels;
  const unsigned containerBits = 8 * m_containerBytes;
  const unsigned valid = validBits != 0 && validBits < bits ? validBits : bits;
  m_validBits = static_cast<int>(valid);
  if (valid < containerBits)
    m_validMask = static_cast<std::int32_t>(~((1u << (containerBits - valid)) - 1u));
  m_kind = Kind::Pcm;
  m_bitsPerSample = m_containerBytes == 1 ? 8 : 16;
  return true;
}

std::uint64_t CWavReader::FrameBytes() const {
  const std::uint64_t channels = m_waveFormat.channels;
  switch (m_kind) {
    case Kind::Pcm: return channels * m_containerBytes;
    case Kind::Float: return channels * (m_waveFormat.bitsPerSample / 8u);
    case Kind::Alaw:
    case Kind::Ulaw: return channels;  // one byte a sample, whatever the record says
    default: return 0;
  }
}

std::uint64_t CWavReader::StoredBitRate() const {
  const std::uint64_t rate = m_waveFormat.samplesPerSec;
  switch (m_kind) {
    case Kind::MsAdpcm:
    case Kind::ImaAdpcm:
      return m_samplesPerBlock == 0 ? 0 : m_waveFormat.blockAlign * 8u * rate / m_samplesPerBlock;
    case Kind::Gsm:
      return kGsmBlockBytes * 8u * rate / kGsmBlockSamples;
    case Kind::Mpeg:
      // The stream's average where it tells one, else the record's byte rate.
      if (m_mp3 && m_mp3->m_info.bitrate > 0)
        return static_cast<std::uint64_t>(m_mp3->m_info.bitrate) * 1000u;
      return std::uint64_t{m_waveFormat.avgBytesPerSec} * 8u;
    default:
      return FrameBytes() * 8u * rate;
  }
}

bool CWavReader::DataStep(std::uint64_t size) {
  // What the file holds from here on bounds the data size; a size of 0 means
  // the data runs to the end of the file.
  std::uint64_t rest = 0;
  struct stat st;
  const off_t pos = ftello(m_file);
  if (pos >= 0 && fstat(fileno(m_file), &st) == 0 && st.st_size > pos)
    rest = static_cast<std::uint64_t>(st.st_size - pos);
  m_dataSize = size == 0 ? rest : std::min(size, rest);
  m_dataRemaining = m_dataSize;
  // A chunk that promises no bytes and holds none; one cut before its bytes
  // promised audio that is missing.
  m_holdsNoAudio = size == 0 && m_dataSize == 0;

  std::uint64_t total = 0;
  switch (m_kind) {
    case Kind::MsAdpcm:
    case Kind::ImaAdpcm:
      total = m_dataSize * m_samplesPerBlock / m_waveFormat.blockAlign;
      break;
    case Kind::Gsm:
      total = m_dataSize * kGsmBlockSamples / kGsmBlockBytes;
      break;
    case Kind::Mpeg: {
      // The MPEG stream's own facts replace the record's.
      if (pos < 0 || !m_mp3->OpenStream(m_file, static_cast<std::uint64_t>(pos), m_dataSize))
        return false;
      const Mp3StreamInfo& info = m_mp3->m_info;
      if (info.stereo < 1 || info.stereo > 2 || info.samplerate <= 0) return false;
      // A length the stream cannot tell is none rather than 2^64 - 1.
      total = info.nsamp == Mp3StreamInfo::kUnknownLength ? 0 : info.nsamp;
      m_holdsNoAudio = m_mp3->StatesNoAudio();
      m_waveFormat.samplesPerSec = static_cast<std::uint32_t>(info.samplerate);
      m_waveFormat.channels = static_cast<std::uint16_t>(info.stereo);
      m_sampleRate = m_waveFormat.samplesPerSec;
      m_channels = m_waveFormat.channels;
      break;
    }
    default:
      // The frames the block reader delivers: whole frames of the data.
      if (const std::uint64_t frameBytes = FrameBytes(); frameBytes != 0)
        total = m_dataSize / frameBytes;
      break;
  }
  // Compressed blocks deliver no more than the fact chunk states; a count
  // above what the blocks hold (a cut file) leaves the blocks' count, and 0
  // is taken for a count never filled in.
  const bool blocks = m_kind == Kind::MsAdpcm || m_kind == Kind::ImaAdpcm || m_kind == Kind::Gsm;
  if (blocks && m_factSamples.value_or(0) != 0 && *m_factSamples < total) total = *m_factSamples;
  m_framesLeft = blocks ? total : 0;
  m_totalSamples = total;
  // Only the extensible record carries a channel mask; 0 is the default order.
  m_layout = WaveLayout(static_cast<int>(m_channels), m_kind == Kind::Mpeg ? 0 : m_channelMask);
  return true;
}

bool CWavReader::SkipBytes(std::uint64_t count) {
  if (count == 0) return true;
  return fseeko(m_file, static_cast<off_t>(count), SEEK_CUR) == 0;
}

bool CWavReader::SkipToChunkId() {
  for (;;) {
    const int c = std::fgetc(m_file);
    if (c == EOF) return false;
    if (IsAsciiLetter(c)) return std::ungetc(c, m_file) != EOF;
  }
}

bool CWavReader::SelectDecoder() {
  if (!m_file || m_kind == Kind::None) return false;
  if (m_gsm) {
    gsm_destroy(m_gsm);
    m_gsm = nullptr;
  }
  m_decoder = Decoder::None;
  m_expander = nullptr;
  m_decodedCount = m_decodedPos = 0;

  const std::size_t channels = m_waveFormat.channels;
  const unsigned bits = m_waveFormat.bitsPerSample;
  std::size_t decodedSamples = 0;
  switch (m_kind) {
    case Kind::Pcm:
      m_decoder = m_containerBytes == 1   ? Decoder::Pcm8
                  : m_containerBytes == 2 ? Decoder::Pcm16
                  : m_containerBytes == 3 ? Decoder::Pcm24
                                          : Decoder::Pcm32;
      m_readSize = channels * m_containerBytes * kMaxBlock;
      break;
    case Kind::Float:
      if (bits != 32 && bits != 64) return false;
      m_decoder = bits == 32 ? Decoder::Float32 : Decoder::Float64;
      m_readSize = channels * (bits / 8) * kMaxBlock;
      break;
    case Kind::Alaw:
    case Kind::Ulaw:
      m_decoder = Decoder::G711;
      m_expander = m_kind == Kind::Alaw ? &AlawExpansionTable() : &UlawExpansionTable();
      m_readSize = channels * kMaxBlock;
      break;
    case Kind::MsAdpcm:
    case Kind::ImaAdpcm:
      m_decoder = Decoder::Adpcm;
      m_readSize = m_waveFormat.blockAlign;
      decodedSamples = static_cast<std::size_t>(m_samplesPerBlock) * m_channels;
      break;
    case Kind::Gsm: {
      m_gsm = gsm_create();
      if (!m_gsm) return false;
      int wav49 = 1;
      gsm_option(m_gsm, GSM_OPT_WAV49, &wav49);
      m_decoder = Decoder::Gsm;
      m_readSize = kGsmBlockBytes;
      decodedSamples = kGsmBlockSamples;
      break;
    }
    case Kind::Mpeg:
      m_decoder = Decoder::Mpeg;
      m_readSize = 0;
      break;
    case Kind::None:
      return false;
  }
  // 8-bit and 16-bit mono data is read straight into the caller's buffer.
  const bool direct = channels == 1 && (m_decoder == Decoder::Pcm8 || m_decoder == Decoder::Pcm16);
  m_readBuffer.assign(direct ? 0 : m_readSize, 0);
  m_decoded.assign(decodedSamples, 0);
  return true;
}

SampleFormat CWavReader::DeliveredFormat() const {
  switch (m_decoder) {
    case Decoder::Pcm8: return {SampleType::kU8, m_validBits};
    case Decoder::Pcm16: return {SampleType::kS16, m_validBits};
    case Decoder::Pcm24:
    case Decoder::Pcm32: return {SampleType::kS32, m_validBits};
    case Decoder::Float32: return {SampleType::kF32, 32};
    case Decoder::Float64: return {SampleType::kF64, 64};
    default: return {SampleType::kS16, 16};
  }
}

ReadStatus CWavReader::ReadBlock(void* const* channels, std::uint32_t& count) {
  const SampleType type = DeliveredFormat().type;
  if (!IsWide(type)) return Read(channels, count);
  // Wide samples are read whole, then narrowed as the 16-bit stages take them.
  const std::size_t channelCount = m_waveFormat.channels;
  m_wide.resize(channelCount * kMaxBlock * BytesPerSample(type));
  void* wide[kMaxPcmChannels];
  for (std::size_t k = 0; k < channelCount; ++k)
    wide[k] = m_wide.data() + k * kMaxBlock * BytesPerSample(type);
  const ReadStatus status = Read(wide, count);
  for (std::size_t k = 0; k < channelCount; ++k)
    NarrowToS16(type, wide[k], static_cast<std::int16_t*>(channels[k]), count);
  return status;
}

ReadStatus CWavReader::Read(void* const* channels, std::uint32_t& count) {
  count = 0;
  if (m_decoder == Decoder::None) return ReadStatus::kEnd;
  if (m_decoder != Decoder::Adpcm && m_decoder != Decoder::Gsm && m_decoder != Decoder::Mpeg)
    return ReadDirect(channels, count);
  // Compressed and MPEG data have one or two channels.
  std::int16_t* const pair[2] = {
      static_cast<std::int16_t*>(channels[0]),
      m_channels >= 2 ? static_cast<std::int16_t*>(channels[1]) : nullptr};
  if (m_decoder == Decoder::Mpeg) return m_mp3->ReadBlock(pair, count);
  return ReadDecoded(pair[0], pair[1], count);
}

ReadStatus CWavReader::ReadDirect(void* const* channels, std::uint32_t& count) {
  const std::size_t channelCount = m_waveFormat.channels;
  std::size_t sampleBytes = 1;
  switch (m_decoder) {
    case Decoder::Pcm16: sampleBytes = 2; break;
    case Decoder::Pcm24: sampleBytes = 3; break;
    case Decoder::Pcm32:
    case Decoder::Float32: sampleBytes = 4; break;
    case Decoder::Float64: sampleBytes = 8; break;
    default: break;
  }
  const std::size_t frameBytes = channelCount * sampleBytes;
  const bool direct = m_readBuffer.empty();
  std::uint8_t* data = direct ? static_cast<std::uint8_t*>(channels[0]) : m_readBuffer.data();

  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(m_readSize, m_dataRemaining));
  const std::size_t got = want == 0 ? 0 : std::fread(data, 1, want, m_file);
  m_dataRemaining -= got;
  const std::size_t frames = got / frameBytes;  // a trailing partial frame is dropped
  if (frames == 0) return ReadStatus::kEnd;

  switch (m_decoder) {
    case Decoder::Pcm8:
      if (!direct)
        SplitFrames<1, std::uint8_t>(data, frames, channelCount, channels,
                                     [](const std::uint8_t* p) { return *p; });
      ClearBelowValidBits<std::uint8_t>(channels, channelCount, frames, m_validMask);
      break;
    case Decoder::Pcm16:
      if (!direct) {
        SplitFrames<2, std::int16_t>(data, frames, channelCount, channels,
                                     [](const std::uint8_t* p) { return ReadS16(p); });
      } else if (!kLittleEndianHost) {
        auto* mono = static_cast<std::int16_t*>(channels[0]);
        for (std::size_t i = 0; i < frames; ++i) {
          std::uint8_t bytes[2];
          std::memcpy(bytes, mono + i, 2);
          mono[i] = ReadS16(bytes);
        }
      }
      ClearBelowValidBits<std::int16_t>(channels, channelCount, frames, m_validMask);
      break;
    case Decoder::Pcm24: {
      const std::int32_t mask = m_validMask;
      SplitFrames<3, std::int32_t>(data, frames, channelCount, channels,
                                   [mask](const std::uint8_t* p) { return Pcm24ToS32(p, mask); });
      break;
    }
    case Decoder::Pcm32: {
      const std::int32_t mask = m_validMask;
      SplitFrames<4, std::int32_t>(data, frames, channelCount, channels,
                                   [mask](const std::uint8_t* p) { return Pcm32ToS32(p, mask); });
      break;
    }
    case Decoder::Float32:
      SplitFrames<4, float>(data, frames, channelCount, channels,
                            [](const std::uint8_t* p) { return Float32Of(p); });
      break;
    case Decoder::Float64:
      SplitFrames<8, double>(data, frames, channelCount, channels,
                             [](const std::uint8_t* p) { return Float64Of(p); });
      break;
    case Decoder::G711: {
      const G711Table& table = *m_expander;
      SplitFrames<1, std::int16_t>(data, frames, channelCount, channels,
                                   [&table](const std::uint8_t* p) { return table[*p]; });
      break;
    }
    default:
      break;
  }
  count = static_cast<std::uint32_t>(frames);
  return ReadStatus::kData;  // the end is told by the next, empty read
}

ReadStatus CWavReader::ReadDecoded(std::int16_t* left, std::int16_t* right,
                                   std::uint32_t& count) {
  if (m_decodeFailed) return ReadStatus::kError;
  std::uint32_t frames = 0;
  const auto limit = static_cast<std::uint32_t>(std::min<std::uint64_t>(kMaxBlock, m_framesLeft));
  if (m_decodedPos > 0 && m_decodedPos < m_decodedCount) CopyDecoded(left, right, frames, limit);
  ReadStatus status = ReadStatus::kData;
  while (frames < limit) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(m_readSize, m_dataRemaining));
    const std::size_t got = want == 0 ? 0 : std::fread(m_readBuffer.data(), 1, want, m_file);
    m_dataRemaining -= got;
    if (got < m_readSize) {  // a trailing partial block is not decoded
      status = ReadStatus::kEnd;
      break;
    }
    if (!DecodeNextBlock(got)) {
      m_decodeFailed = true;
      status = ReadStatus::kError;
      break;
    }
    CopyDecoded(left, right, frames, limit);
  }
  count = frames;
  m_framesLeft -= frames;
  // The stated sample count ends the data, padding and all.
  if (m_framesLeft == 0 && status == ReadStatus::kData) status = ReadStatus::kEnd;
  // Frames decoded before a failed block are delivered first.
  if (status == ReadStatus::kError && frames > 0) return ReadStatus::kData;
  return status;
}

bool CWavReader::DecodeNextBlock(std::size_t size) {
  m_decodedPos = 0;
  m_decodedCount = 0;
  std::uint8_t* block = m_readBuffer.data();
  if (m_decoder == Decoder::Gsm) {
    if (gsm_decode(m_gsm, block, m_decoded.data()) < 0 ||
        gsm_decode(m_gsm, block + kGsmFirstFrameBytes, m_decoded.data() + kGsmFrameSamples) < 0)
      return false;
    m_decodedCount = kGsmBlockSamples;
    return true;
  }
  const std::size_t frames =
      m_msAdpcm ? m_msAdpcm->DecodeBlock(block, size, m_decoded.data(), m_decoded.size())
                : m_imaAdpcm->DecodeBlock(block, size, m_decoded.data(), m_decoded.size());
  m_decodedCount = frames * m_channels;
  return frames > 0;
}

void CWavReader::CopyDecoded(std::int16_t* left, std::int16_t* right, std::uint32_t& frames,
                             std::uint32_t limit) {
  // ADPCM interleaves exactly two channels; GSM blocks of a file that is not
  // mono are taken as left and right pairs.
  const bool pairs =
      m_decoder == Decoder::Gsm ? m_waveFormat.channels != 1 : m_waveFormat.channels == 2;
  const std::int16_t* d = m_decoded.data();
  if (pairs) {
    while (frames < limit && m_decodedPos + 1 < m_decodedCount) {
      left[frames] = d[m_decodedPos];
      right[frames] = d[m_decodedPos + 1];
      m_decodedPos += 2;
      ++frames;
    }
    if (m_decodedPos + 1 >= m_decodedCount) m_decodedPos = 0;
  } else {
    while (frames < limit && m_decodedPos < m_decodedCount) left[frames++] = d[m_decodedPos++];
    if (m_decodedPos >= m_decodedCount) m_decodedPos = 0;
  }
}

void CWavReader::Close() {
  m_mp3.reset();  // before the file it reads from is closed
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  if (m_gsm) gsm_destroy(m_gsm);
  m_gsm = nullptr;
  m_msAdpcm.reset();
  m_imaAdpcm.reset();
  std::vector<std::uint8_t>().swap(m_readBuffer);
  std::vector<std::int16_t>().swap(m_decoded);
  m_path.clear();
  m_error.clear();
  m_kind = Kind::None;
  m_decoder = Decoder::None;
  m_expander = nullptr;
  m_dataSize = m_dataRemaining = 0;
  m_samplesPerBlock = 0;
  m_channelMask = 0;
  m_containerBytes = 0;
  m_validMask = -1;
  m_validBits = 0;
  m_readSize = m_decodedCount = m_decodedPos = 0;
  m_factSamples.reset();
  m_framesLeft = 0;
  m_holdsNoAudio = false;
  m_decodeFailed = false;
  m_waveFormat = WaveFormatEx{};
  m_layout = ChannelLayout{};
  m_sampleRate = m_totalSamples = m_bitsPerSample = m_channels = 0;
}

Status CWavReader::OpenSource(const std::string& path) {
  if (!Open(path)) return Status::Fail(Status::Code::Damaged, m_error);
  if (!SelectDecoder()) {
    Close();
    m_error = "no decoder for this WAVE format";
    return Status::Fail(Status::Code::Unsupported, m_error);
  }
  m_facts = StreamFacts();
  m_facts.rate = static_cast<int>(m_sampleRate);
  m_facts.layout = m_layout;
  m_facts.sample = DeliveredFormat();
  m_facts.bufferChannels = static_cast<int>(m_channels);
  m_facts.length = m_totalSamples;
  m_facts.blockSamples = m_totalSamples;
  m_facts.holdsNoAudio = m_holdsNoAudio;
  return Status::Ok();
}

SourceTag CWavReader::ReadTag() {
  SourceTag tag;
  if (!m_path.empty()) tag.whole = ReadWavTag(m_path);
  return tag;
}

}  // namespace tarnwick
