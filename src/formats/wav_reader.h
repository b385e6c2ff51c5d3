// Reads a RIFF WAVE file: walks its chunks to the format and data chunks,
// reports the stream facts, and decodes the data block by block into one
// buffer per channel. Integer PCM (1 to 32 valid bits, left-justified in
// containers of 1 to 4 bytes), IEEE float (32, 64 bits), either also as an
// extensible record (with its valid bits and channel mask), A-law, µ-law, Microsoft ADPCM, IMA ADPCM and GSM 06.10 (WAV49
// packing) are decoded here, MPEG audio (tags 0x50 and 0x55) by the MP3
// reader on the data chunk; other format tags are refused at Open.
//
// Calling order: Open, SelectDecoder, read the facts, ReadBlock until it
// answers kEnd or kError, Close. Close returns the reader to its constructed state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/audio_reader.h"
#include "formats/channel_layout.h"
#include "formats/g711.h"
#include "formats/read_status.h"
#include "formats/wave_format.h"

struct gsm_state;

namespace tarnwick {

class CImaAdpcmDecoder;
class CMp3Reader;
class CMsAdpcmDecoder;

class CWavReader : public AudioReader {
 public:
  CWavReader();
  ~CWavReader() override;
  CWavReader(const CWavReader&) = delete;
  CWavReader& operator=(const CWavReader&) = delete;

  // Closes anything open, opens `path` and walks its chunks. True when an
  // accepted format chunk and then a data chunk were found; the file is then
  // positioned at the first data byte. On failure the reader is closed.
  bool Open(const std::string& path);

  // Chooses the block reader for the format and allocates its buffers. False
  // when nothing is open or the format has no block reader (IEEE float of
  // other than 32 or 64 bits). Call once after Open, before ReadBlock.
  bool SelectDecoder();

  // Decodes up to kMaxBlock frames (MPEG data: one MPEG frame per call,
  // 1152 or 576 frames) into `channels`: m_channels buffers, channel k into
  // buffer k, each with room for kMaxBlock samples. The buffers hold 16-bit
  // signed samples, or unsigned 8-bit samples (128 is silence) when
  // m_bitsPerSample is 8. `count` is the frames delivered. kEnd at the end
  // of the data (a call that ends on a short final block delivers frames
  // with it), or when nothing is open; kError when a compressed block or an
  // MPEG frame cannot be decoded (frames decoded before it in the same call
  // are delivered first, with kData).
  // Samples wider than 16 bits (3 and 4-byte integers, floats) come
  // narrowed to 16 bits: rounded to the nearest step, clamped.
  ReadStatus ReadBlock(void* const* channels, std::uint32_t& count);

  // The same frames in the format the data holds (DeliveredFormat): 3 and
  // 4-byte integers whole at full 32-bit scale, floats as they are. Bits
  // below an integer's valid bits come cleared.
  ReadStatus Read(void* const* channels, std::uint32_t& count) override;
  SampleFormat DeliveredFormat() const;

  // Closes the file, releases buffers and decoders and resets every field.
  // Safe when not open.
  void Close() override;

  // The reader interface: Open and SelectDecoder in one; the tag is the
  // file's "id3 " chunk or LIST/INFO chunk.
  Status OpenSource(const std::string& path) override;
  const StreamFacts& Facts() const override { return m_facts; }
  SourceTag ReadTag() override;

  // Stream facts, valid after a successful Open. For MPEG data the record's
  // rate and channel count are the MPEG stream's.
  WaveFormatEx m_waveFormat;        // the file's record (channels: the file's count)
  std::uint32_t m_sampleRate = 0;   // Hz
  std::uint64_t m_totalSamples = 0; // samples per channel the data holds
  std::uint32_t m_bitsPerSample = 0;  // of the delivered samples: 8 (1-byte PCM) or 16
  std::uint32_t m_channels = 0;       // channels delivered: the file's (MPEG data: the stream's)
  ChannelLayout m_layout;             // their positions, default WAVE order
  std::string m_error;  // why the last Open failed; empty otherwise

  // The data's bit rate as stored, in bits per second, valid after a
  // successful Open: frame bytes x rate for sample formats, block bytes per
  // block duration for ADPCM and GSM, the stream's own rate for MPEG data.
  // The record's bits per sample do not enter it (GSM and MPEG records give
  // 0 or a width the data does not have).
  std::uint64_t StoredBitRate() const;

 private:
  // The format family accepted by Open.
  enum class Kind { None, Pcm, Float, Alaw, Ulaw, MsAdpcm, ImaAdpcm, Gsm, Mpeg };
  // The block reader chosen by SelectDecoder.
  enum class Decoder { None, Pcm8, Pcm16, Pcm24, Pcm32, Float32, Float64, G711, Adpcm, Gsm, Mpeg };

  bool WalkChunks();
  bool ReadFormatChunk(std::uint32_t size);
  bool ApplyFormat(const std::vector<std::uint8_t>& body, std::uint32_t chunkSize);
  bool AcceptIntegerPcm(unsigned bits, unsigned validBits, unsigned channels, unsigned blockAlign);
  std::uint64_t FrameBytes() const;
  bool DataStep(std::uint64_t size);
  bool SkipBytes(std::uint64_t count);
  bool SkipToChunkId();

  ReadStatus ReadDirect(void* const* channels, std::uint32_t& count);
  ReadStatus ReadDecoded(std::int16_t* left, std::int16_t* right, std::uint32_t& count);
  bool DecodeNextBlock(std::size_t size);
  // Copies pending decoded frames until `frames` reaches `limit`.
  void CopyDecoded(std::int16_t* left, std::int16_t* right, std::uint32_t& frames,
                   std::uint32_t limit);

  std::string m_path;
  std::FILE* m_file = nullptr;
  Kind m_kind = Kind::None;
  Decoder m_decoder = Decoder::None;
  std::uint64_t m_dataSize = 0;       // bytes of the data chunk present in the file
  std::uint64_t m_dataRemaining = 0;  // bytes of it not yet read
  std::uint16_t m_samplesPerBlock = 0;
  std::optional<std::uint32_t> m_factSamples;  // from a "fact" chunk before the data
  std::uint64_t m_framesLeft = 0;  // compressed data: frames still to deliver
  bool m_holdsNoAudio = false;      // the data chunk promises and holds no byte
  std::uint32_t m_channelMask = 0;  // of an extensible record; 0: default order
  unsigned m_containerBytes = 0;    // integer PCM: bytes of each sample, 1 to 4
  std::int32_t m_validMask = -1;    // keeps the valid bits of a sample in its container
  int m_validBits = 0;              // of a sample: the record's valid bits, else its width
  StreamFacts m_facts;
  std::vector<std::uint8_t> m_wide;  // wide samples before ReadBlock narrows them

  const G711Table* m_expander = nullptr;
  std::unique_ptr<CMsAdpcmDecoder> m_msAdpcm;
  std::unique_ptr<CImaAdpcmDecoder> m_imaAdpcm;
  gsm_state* m_gsm = nullptr;
  std::unique_ptr<CMp3Reader> m_mp3;  // reads the data chunk's range of m_file

  std::vector<std::uint8_t> m_readBuffer;
  std::vector<std::int16_t> m_decoded;
  std::size_t m_readSize = 0;       // bytes per read
  std::size_t m_decodedCount = 0;   // samples held by the decoded block
  std::size_t m_decodedPos = 0;     // next unread sample; 0 when none is pending
  bool m_decodeFailed = false;      // a block failed; the next read reports it
};

}  // namespace tarnwick
