// Reads a FLAC file with libFLAC: its STREAMINFO facts, its Vorbis comments
// and PICTURE blocks, and its audio at the stream's own depth, one buffer
// per channel (16-bit carriers for up to 16 bits per sample, 32-bit ones at
// full scale above). Decoding checks every frame's CRC and, at the end, the
// MD5 signature of the audio when the file has one: a damaged stream, a
// file cut short and a wrong signature end in kError with the reason, never
// in a short kEnd.
//
// Calling order: OpenSource, Facts, optionally ReadTag, Read until kEnd or
// kError, Close (the destructor closes too).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/audio_reader.h"

namespace tarnwick {

// What STREAMINFO and the layout of the file say.
struct FlacStreamInfo {
  int rate = 0;
  int channels = 0;
  int bitsPerSample = 0;         // 4 to 32
  std::uint64_t samples = 0;     // per channel; 0 when the stream states none
  bool md5Set = false;           // the signature is not all zero
  std::uint64_t audioOffset = 0; // where the first frame starts
};

class CFlacReader : public AudioReader {
 public:
  CFlacReader();
  ~CFlacReader() override;
  CFlacReader(const CFlacReader&) = delete;
  CFlacReader& operator=(const CFlacReader&) = delete;

  Status OpenSource(const std::string& path) override;
  const StreamFacts& Facts() const override { return m_facts; }
  ReadStatus Read(void* const* channels, std::uint32_t& count) override;
  std::string ReadError() const override { return m_error; }
  // Every Vorbis comment but the channel mask (a fact of the audio, not of
  // the tag) and the PICTURE blocks, a front cover before any other; the
  // seven texts as an Ogg file's.
  SourceTag ReadTag() override;
  void Close() override;

  // Valid after a successful open.
  const FlacStreamInfo& Info() const { return m_info; }

  // Samples per channel of every frame from here to the end, walked without
  // decoding the audio: the length of a stream that states none. Only right
  // after the open; the reader must be opened again before reading.
  std::uint64_t CountFrames();

 private:
  struct Decoder;

  ReadStatus Fail(std::string reason);
  ReadStatus EndOfStream();

  std::unique_ptr<Decoder> m_decoder;
  std::string m_path;
  FlacStreamInfo m_info;
  StreamFacts m_facts;
  std::vector<std::string> m_comments;  // "KEY=value", UTF-8, file order
  std::string m_error;                  // why Read answered kError
  bool m_ended = false;
};

}  // namespace tarnwick
