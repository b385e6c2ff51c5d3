// MPEG audio frame headers: the sync test the reader searches with, the
// facts of one header (size, samples, bit rate), and the Xing/Info frame
// with LAME's extension that states an encoder's delay and padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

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

// CRC-16 with the polynomial 0x8005, bits reflected, starting at `crc`: the
// one LAME's extension carries over the frame's bytes before it and over the
// stream's audio frames.
std::uint16_t Mp3Crc16(const std::uint8_t* data, std::size_t size, std::uint16_t crc = 0);

// Bytes from a Layer III frame's start to the end of LAME's extension in an
// Info frame: header, side information, the Xing fields with their seek
// table and quality, and the extension.
std::size_t InfoFrameFieldBytes(bool mpeg1, bool mono);

// Bytes of a Layer III frame without padding at `kbps` and `rate` Hz.
std::size_t Layer3FrameBytes(bool mpeg1, int kbps, int rate);

// The smallest bit rate whose Layer III frames (no padding) of an MPEG-1
// (else MPEG-2 or 2.5) stream at `rate` Hz hold an Info frame's fields; 0
// when none does.
int SmallestInfoFrameKbps(bool mpeg1, int rate, bool mono);

// What an Info frame with LAME's extension states, as LAME fills it in for a
// constant-bit-rate stream.
struct Mp3InfoFields {
  std::uint32_t frames = 0;   // audio frames after the Info frame
  std::uint32_t bytes = 0;    // of the stream, the Info frame included
  int quality = 0;            // 0..100
  const char* encoder = "";   // its first 9 characters are written
  int lowpassHz = 0;
  int athType = 0;            // 0..15
  bool nsPsyTune = false, safeJoint = false;
  int kbps = 0;               // the stream's bit rate
  int delay = 0, padding = 0; // 0..4095 samples
  int stereoMode = 0;         // 0 mono, 1 stereo, 2 dual, 3 joint, 4 forced mid/side
  bool nonOptimal = false;    // unusual settings, or an input rate up to 32 kHz
  int sourceRate = 0;         // the encoder's input rate
  std::uint16_t musicCrc = 0; // of the audio frames' bytes
};

// A constant-bit-rate Info frame for the stream whose first audio frame's
// header is `header`, at `kbps` (SmallestInfoFrameKbps): the header's
// version, rate, mode and flags, no padding, blank side information, then
// the fields and LAME's extension with its CRC. Empty when the frame cannot
// hold them.
std::vector<std::uint8_t> MakeInfoFrame(const std::uint8_t* header, int kbps,
                                        const Mp3InfoFields& fields);

// Reads Fraunhofer's VBRI frame held in `frame` (`size` bytes from its header
// on): the frames after it and the stream's bytes. Nothing when the frame is
// not one.
std::optional<Mp3InfoFrame> ParseVbriFrame(const std::uint8_t* frame, std::size_t size);

}  // namespace tarnwick
