// MPEG audio reader: finds the first frame (past an ID3v2 tag, an "AiD"
// header and leading junk), reports the stream's facts and length, decodes
// frame by frame to 16-bit PCM with LAME's hip decoder, and reads the ID3v1
// tag at the end of the file. A stream whose Info frame carries LAME's
// extension is cut to the encoder's input: its delay, the decoder's and its
// padding are left out. A VBR stream without an Info frame, or whose Info
// frame states no frame count, is measured by its frame headers. Neither an
// Info frame nor a VBRI frame is ever handed out as audio.
//
// A file of streams joined end to end (each with its own rate, channels and
// Info frame) is read part by part: each part is found, measured and cut as
// if it were a file of its own, and its blocks come at its own rate and
// layout (BlockRate, BlockLayout).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/audio_reader.h"
#include "formats/channel_layout.h"
#include "formats/mp3_frame_header.h"
#include "formats/read_status.h"
#include "tags/tag_fields.h"

struct hip_global_struct;  // LAME's decoder state, one per reader

namespace tarnwick {

// The stream's facts, named as in LAME's mp3data_struct. All zero before a
// successful open.
struct Mp3StreamInfo {
  int header_parsed = 0;
  int stereo = 0;        // channels, 1 or 2
  int samplerate = 0;    // Hz
  int bitrate = 0;       // kbps; 0 for free format. VBR streams: the average when
                         // the Xing frame or the frame headers tell it, else the
                         // first frame's
  int mode = 0;          // MPEG channel mode: 0 stereo, 1 joint, 2 dual, 3 mono
  int mode_ext = 0;
  int framesize = 0;     // samples per channel per frame (384, 576 or 1152)
  std::uint64_t nsamp = 0;  // samples per channel: exact from an Info frame or the frame
                            // headers, else estimated from the size; kUnknownLength
                            // when it cannot be told
  int totalframes = 0;
  int framenum = 0;
  // A file of several parts: the facts above are the first part's, but
  // nsamp is the whole file's duration in samples of its rate.

  // Length of a stream without a VBR header whose size cannot be learnt.
  static constexpr std::uint64_t kUnknownLength = ~std::uint64_t{0};
};

class CMp3Reader : public AudioReader {
 public:
  // Samples LAME's decoder puts before the first one it was given, on top
  // of the encoder's delay (measured for Layer III at every MPEG version).
  static constexpr std::uint32_t kDecoderDelay = 529;
  // Most bytes of frames whose headers are counted for the length of a
  // stream without an Info frame; a longer stream keeps the estimate from
  // its size and first frame.
  static constexpr std::uint64_t kFrameCountLimit = std::uint64_t{64} << 20;

  explicit CMp3Reader(std::uint64_t frameCountLimit = kFrameCountLimit);
  ~CMp3Reader() override;
  CMp3Reader(const CMp3Reader&) = delete;
  CMp3Reader& operator=(const CMp3Reader&) = delete;

  // Opens an MPEG audio file and finds its first frame. False when the file
  // cannot be opened or holds no frame the decoder accepts.
  bool Open(const std::string& path);

  // Opens MPEG audio held in part of a file the caller has open, such as the
  // data chunk of a WAV file: the bytes [start, start + length) of `file`
  // (the range is cut at the file's end). The reader seeks to `start` itself
  // and never reads outside the range; the length estimate counts only the
  // range. `file` stays the caller's: Close leaves it open, and the caller
  // must not move it while the reader is open. False when `file` is null or
  // the range holds no frame the decoder accepts.
  bool OpenStream(std::FILE* file, std::uint64_t start, std::uint64_t length);

  // Decodes the next frame into `channels`: m_info.stereo buffers (channel k
  // into buffer k), each with room for kMaxBlock samples. A one-channel
  // frame in a two-channel stream feeds both; a two-channel frame in a
  // one-channel stream gives its first channel. kData with a frame's
  // samples (fewer where a gapless stream's delay or padding is cut off);
  // kEnd with count 0 at the end of the stream; kError with count 0 on a
  // decoding error (or when not open). A file of several parts takes
  // BufferChannels() buffers; a block holds samples of one part only.
  ReadStatus ReadBlock(std::int16_t* const* channels, std::uint32_t& count);

  // The ID3v1 record at the end of the file (or of the range). False when
  // there is none. The read position is the same afterwards; a record once
  // found is kept until Close.
  bool ReadId3v1(Id3v1Record& record);

  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono (any other mode).
  int GetChannelMode() const;

  // The Info frame states that the stream holds no samples: its frames are
  // all the encoder's delay and padding (every part's, for several).
  bool StatesNoAudio() const { return m_statesNoAudio; }

  // Buffers ReadBlock fills: the most channels of any part.
  int BufferChannels() const { return m_bufferChannels; }
  // The rate and layout of the part the last block came from; the first
  // part's before the first block.
  int BlockRate() const override { return m_partRate; }
  const ChannelLayout& BlockLayout() const override { return m_partLayout; }

  // Releases the decoder and closes the file when the reader opened it.
  // Safe when not open.
  void Close() override;

  // The reader interface: 16-bit samples; the tag is the ID3v2 tag with the
  // ID3v1 record filling the seven fields it lacks (or the record's texts
  // alone), and the record itself.
  Status OpenSource(const std::string& path) override;
  const StreamFacts& Facts() const override { return m_facts; }
  ReadStatus Read(void* const* channels, std::uint32_t& count) override {
    return ReadBlock(reinterpret_cast<std::int16_t* const*>(channels), count);
  }
  SourceTag ReadTag() override;

  Mp3StreamInfo m_info;
  ChannelLayout m_layout;  // positions of the m_info.stereo channels; empty while not open
  std::string m_error;  // why the last Open failed; empty otherwise

 private:
  enum class Feed { kFrame, kNeedMore, kError };

  // One stream of a file of streams joined end to end: its bytes and what
  // its scan found.
  struct StreamPart {
    std::uint64_t from = 0, to = 0;
    int rate = 0, channels = 0;
    std::uint64_t samples = 0;  // kept samples; Mp3StreamInfo::kUnknownLength when unknown
    bool statesNoAudio = false;
  };

  bool Start(std::FILE* file, bool owned, std::uint64_t start, std::uint64_t end);
  bool Scan(Mp3StreamInfo& out);
  bool ScanPart(std::uint64_t from, std::uint64_t to, Mp3StreamInfo& out);
  void FindParts(std::uint64_t start);
  std::uint64_t NextPartAt();
  std::uint64_t PartStartNear(std::uint64_t at);
  ReadStatus EnterNextPart();
  std::pair<std::uint64_t, std::uint64_t> PartsDuration() const;
  bool ReadHeaderFrame(std::uint64_t at, std::optional<Mp3InfoFrame>& stated, std::size_t& bytes);
  void ApplyHeaderFrame(const Mp3InfoFrame& stated, std::size_t own, int scannedKbps,
                        Mp3StreamInfo& info);
  bool CountFrames(std::uint64_t at, Mp3StreamInfo& info);
  // `frames` frames of the stream fit between `at` and its end.
  bool HoldsFrames(std::uint64_t at, std::uint32_t frames) const;
  ReadStatus NextFrame(std::uint32_t& samples, int& channels);
  bool FindSync(std::uint8_t window[4]);
  bool Resync(bool& atEnd);
  Feed Decode(const std::uint8_t* data, std::size_t size, std::uint32_t& samples,
              Mp3StreamInfo* info);
  std::size_t Read(std::uint8_t* data, std::size_t size);
  bool ReadExact(std::uint8_t* data, std::size_t size) { return Read(data, size) == size; }
  bool SeekTo(std::uint64_t position);

  std::FILE* m_file = nullptr;
  bool m_owned = false;
  std::string m_path;  // of a file opened by OpenSource
  StreamFacts m_facts;
  std::uint64_t m_start = 0;   // first byte of the stream in the file
  std::uint64_t m_end = 0;     // one past its last byte; kNoEnd when the size is unknown
  std::uint64_t m_partEnd = 0; // one past the last byte of the part being read
  std::vector<StreamPart> m_parts;  // in file order; one for a plain stream
  std::size_t m_part = 0;           // the one being read
  int m_bufferChannels = 0;
  int m_partRate = 0;
  ChannelLayout m_partLayout;
  bool m_statesNoAudio = false;
  // What the last scan found of where its part ends: the byte after the
  // bytes its Info frame states, or where its frame walk met another stream.
  std::uint64_t m_statedEnd = 0, m_otherStreamAt = 0;
  std::uint64_t m_position = 0;
  hip_global_struct* m_hip = nullptr;
  std::uint64_t m_fedWithoutOutput = 0;
  const std::uint64_t m_frameCountLimit;
  // The samples handed out are decoded ones [m_skip, m_skip + m_keep);
  // m_decoded counts those decoded so far.
  std::uint64_t m_skip = 0;
  std::uint64_t m_keep = ~std::uint64_t{0};
  std::uint64_t m_decoded = 0;
  std::uint8_t m_firstHeader[4] = {};
  std::optional<Id3v1Record> m_id3v1;
  std::int16_t m_pcm[2][4096];  // the decoder's output before it is handed out

  static constexpr std::uint64_t kNoEnd = ~std::uint64_t{0};
};

}  // namespace tarnwick
