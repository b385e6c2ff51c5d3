// MPEG audio frame headers: the sync test the reader searches with, the
// facts of one header (size, samples, bit rate), and the Xing/Info frame
// with LAME's extension that states an encoder's delay and padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tarnwick {

// Sync, version, layer, bit-rate and rate indexes and emphasis are valid.
bool IsFrameHeader(const std::uint8_t* b);

// Version, layer, sample-rate index and mono-ness agree: the header belongs to
// the same stream.
bool SameStream(const std::uint8_t* a, const std::uint8_t* b);

struct Mp3FrameHeader {
  bool mpeg1 = false;
  bool mono = false;
  int layer = 0;          // 1..3
  int bitRateKbps = 0;    // 0 for free format
  int sampleRate = 0;     // Hz
  int samples = 0;        // per channel: 384, 1152 or 576
  std::size_t bytes = 0;  // the whole frame, padding included; 0 for free format
};

// The facts of the header at `b` (4 bytes); nothing when IsFrameHeader fails.
std::optional<Mp3FrameHeader> ParseFrameHeader(const std::uint8_t* b);

// What a Xing, Info or VBRI frame states.
struct Mp3InfoFrame {
  bool vbr = false;          // "Xing" and "VBRI": variable bit rate; "Info": constant
  bool vbri = false;         // Fraunhofer's VBRI frame, which decoders would play as audio
  std::uint32_t frames = 0;  // audio frames after this one; 0 when not stated
  std::uint32_t bytes = 0;   // of the stream, this frame included; 0 when not stated
  // LAME's extension follows and its CRC matches (older Xing frames hold
  // no such fields; what lies there is no delay):
  bool gapless = false;
  int encoderDelay = 0;      // samples before the audio, 0..4095
  int padding = 0;           // samples after it, 0..4095
};

// Reads the Xing or Info frame held in `frame` (`size` bytes from its
// header on). Nothing when the frame is not one.
std::optional<Mp3InfoFrame> ParseInfoFrame(const std::uint8_t* frame, std::size_t size);

// Writes the encoder's delay and padding (0..4095 samples each) into the
// LAME extension of the Xing or Info frame held in `frame` (`size` bytes
// from its header on), with the extension's CRC to match. False when the
// frame holds no such extension.
bool SetInfoFrameDelay(std::uint8_t* frame, std::size_t size, int delay, int padding);

// Reads Fraunhofer's VBRI frame held in `frame` (`size` bytes from its header
// on): the frames after it and the stream's bytes. Nothing when the frame is
// not one.
std::optional<Mp3InfoFrame> ParseVbriFrame(const std::uint8_t* frame, std::size_t size);

}  // namespace tarnwick
