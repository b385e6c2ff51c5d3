// Encodes 16-bit PCM to an Ogg Vorbis file with libvorbisenc and libogg, with
// the tag of the new file as Vorbis comments.
//
// Calling order: Open, Configure (on false: Close, stop; no file is left),
// SetComments (when a tag is wanted), Start, EncodeBlock for each block,
// EncodeBlock with count 0 (end of stream), Close. Every page write is
// checked: once one fails, EncodeBlock and Close return false, and Close's
// result is the verdict on the whole file. Close ends the stream itself when
// the count-0 call was not made.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/output_file.h"
#include "tags/tag_texts.h"

namespace tarnwick {

enum class OggWriterError {
  None,
  CannotOpen,        // the target file could not be created
  SettingsRefused,   // the encoder does not take this rate, channel count and bit rate
  EncoderFault,      // the encoder failed after set-up
  WriteFailed,       // a page could not be written, or the file could not be closed
  WrongState,        // an operation was called out of order, or with missing buffers
};

// A comment text as stored in the file: valid UTF-8 passes unchanged, anything
// else is refused (the comment is then left out).
std::optional<std::string> EncodeUtf8(std::string_view text);

class COggWriter {
 public:
  COggWriter();
  virtual ~COggWriter();
  COggWriter(const COggWriter&) = delete;
  COggWriter& operator=(const COggWriter&) = delete;

  // Releases anything held, as Close does, and creates the target file.
  bool Open(const std::string& path);

  // The rates the encoder's setup tables cover. libvorbis takes others, and
  // below about 16 Hz overruns its stack while analysing: they are refused.
  static constexpr long kMinRate = 8000, kMaxRate = 192000;
  // Most samples per channel handed to the encoder at once (larger blocks
  // are split); far above any block of a rate the pipelines keep.
  static constexpr std::uint32_t kMaxPiece = 1u << 16;

  // Sets the encoder up for `sampleRate` Hz (kMinRate to kMaxRate), 1 or 2
  // channels and a nominal bit rate in bits per second, with bit-rate
  // management off. When the encoder refuses the settings, the file Open
  // created is removed.
  bool Configure(long sampleRate, int channels, long nominalBitRate);

  // Whether Configure would take these settings; touches no file.
  static bool Accepts(long sampleRate, int channels, long nominalBitRate);

  // Configure in quality mode: `quality` from -0.1 to 1, as libvorbisenc
  // takes it. The encoder has no bit-rate settings above 50 kHz but encodes
  // up to kMaxRate this way.
  bool ConfigureQuality(long sampleRate, int channels, float quality);

  // The quality the encoder rates at `nominalBitRate` for `channels` at
  // 48 kHz: the quality a managed bit rate stands for there.
  static float QualityOfBitRate(int channels, long nominalBitRate);

  // The seven texts as comments in key order, leaving out empty texts, texts
  // that are not valid UTF-8, and a track whose leading integer is not above
  // 0. Only takes effect between Configure and Start.
  void SetComments(const TagTexts& texts);
  // Adds one further comment "key=value" (value UTF-8) after those of
  // SetComments, in the same state; empty values are left out.
  void AddComment(const std::string& key, const std::string& value);

  // Writes the identification, comment and codebook headers on pages of
  // their own, ahead of any audio.
  bool Start();

  // Encodes `count` samples per channel (the right buffer is read only for
  // two channels). A count of 0 ends the stream and writes its last pages;
  // the buffers may then be null.
  bool EncodeBlock(const std::int16_t* left, const std::int16_t* right, std::uint32_t count);

  // Ends the stream if it was started and not ended, closes the file and
  // releases every library structure. False when any write or the close
  // failed. Closing a closed writer does nothing and returns true.
  bool Close();
  // Releases the encoder without ending the stream and closes the file: a
  // failed row's target, which its caller removes.
  void Abandon();

  bool IsOpen() const { return m_state != State::Closed; }
  // Why the last failing operation failed.
  OggWriterError LastError() const { return m_error; }

 private:
  enum class State { Closed, Opened, Configured, Started, Ended };

  bool Fail(OggWriterError error);
  bool Configured(int result, int channels);
  bool WritePage(const ogg_page& page);
  bool DrainBlocks();
  void ReleaseLibrary();
  // Zeroes every libogg and libvorbis structure (none may be in use).
  void ZeroLibraryState();

  State m_state = State::Closed;
  OggWriterError m_error = OggWriterError::None;
  std::string m_path;
  OutputFile m_file;

  ogg_stream_state m_stream;
  ogg_page m_page;
  ogg_packet m_packet;
  vorbis_info m_info;
  vorbis_comment m_comments;
  vorbis_dsp_state m_dsp;
  vorbis_block m_block;
  bool m_streamInit = false;
  bool m_dspInit = false;
  bool m_eosWritten = false;

  int m_channels = 0;
};

}  // namespace tarnwick
