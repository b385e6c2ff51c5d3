// The conversion stage between reader and writer: turns blocks of one PCM
// format (sample rate, channel count, sample width) into another.
//
// Samples are 16-bit signed, 8-bit unsigned with 128 as silence, or (a width
// of 32) single-precision floats at full scale 1.0, which are converted only
// to floats and never clamped; any other width means 8 bits, a channel count
// other than 2 means one channel.
// A block is n samples per channel in one buffer per channel; for one channel
// only the first buffer is used.
//
// With equal rates the width changes first (8 to 16: (u - 128) << 8; 16 to 8:
// the high byte plus 128), then the channel count in the new width (one
// channel is duplicated; two are mixed to the floor of their mean). With a
// rate change two channels are mixed down first (in the input width), the
// remaining channels go through one libsoxr resampler as single-precision
// floats (clamped to -1..1 on the way back to the output width), and one
// channel is duplicated last when two are wanted. The resampler works at
// libsoxr's high quality: linear phase, flat to 0.913 of the lower Nyquist
// frequency, about 120 dB of rejection beyond it.
//
// Use: set the six format fields, call Prepare once, give every block of the
// stream in order to Process, then call Flush until it returns 0.
//
// Output room: the caller's output buffers must each hold OutputCapacity(n)
// samples of the output width for a block of n, and OutputCapacity of the
// largest n given so far for Flush. Neither ever writes more. The resampler
// releases its output in bursts of its own filter blocks; what does not fit
// the room is kept here and given with the next blocks or by Flush, so no
// sample is lost and no buffer overflows. The room exceeds the mean output of
// a block, so what is kept stays within about one burst.
//
// Length and time: every input sample is fed to the resampler (it may take a
// block in several calls), and Flush drains what it still holds back for its
// filter once the input has ended. The stream then has exactly
// round(total input × out rate / in rate) samples per channel, the source's
// duration: should the resampler's own end count differ from that, Flush drops
// the surplus or pads the shortfall with silence. The resampler leaves out its
// filter's delay itself, so output sample k stands for the input's time
// k / out rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct soxr;  // libsoxr's resampler

namespace tarnwick {

class CResampler {
 public:
  CResampler() = default;
  virtual ~CResampler();
  CResampler(const CResampler&) = delete;
  CResampler& operator=(const CResampler&) = delete;

  // Opens the resampler when the rates differ. False when a rate is not
  // positive or the resampler cannot be opened; the stage then gives no
  // output.
  bool Prepare();

  // The room, in samples per channel, the output buffers need for a block of
  // n: (out rate / in rate + 1) × n in integer division, or n when the rates
  // are equal.
  std::uint32_t OutputCapacity(std::uint32_t n) const;

  // Converts one block of n samples per channel. `secondIn` is read only for
  // two input channels, `secondOut` written only for two output channels.
  // The input is not changed. Returns m, the samples per channel written.
  std::uint32_t Process(const void* firstIn, const void* secondIn, std::uint32_t n, void* firstOut,
                        void* secondOut);

  // Call after the last block: gives the samples the resampler still holds,
  // with the same rules and room as Process (OutputCapacity of the largest
  // block given). Returns the samples per channel written; call again until
  // it returns 0. Blocks given after Flush produce nothing. With equal rates
  // nothing is held and it returns 0.
  std::uint32_t Flush(void* firstOut, void* secondOut);

  // The formats; -1 until set.
  std::int32_t m_outChannels = -1;
  std::int32_t m_outRate = -1;
  std::int32_t m_outBits = -1;
  std::int32_t m_inChannels = -1;
  std::int32_t m_inRate = -1;
  std::int32_t m_inBits = -1;

 private:
  bool RatesDiffer() const { return m_inRate != m_outRate; }
  int ConvertedChannels() const;
  std::uint32_t ProcessSameRate(const void* first, const void* second, std::uint32_t n,
                                void* firstOut, void* secondOut);
  std::uint32_t ProcessRate(const void* first, const void* second, std::uint32_t n, void* firstOut,
                            void* secondOut);
  void Convert(std::uint32_t n);
  void Drain(std::uint64_t target);
  void OutputRoom(std::uint32_t count, float* out[2]);
  std::uint32_t Emit(std::uint32_t room, void* firstOut, void* secondOut);
  void CloseConverter();

  bool m_prepared = false;
  bool m_flushed = false;
  soxr* m_converter = nullptr;

  // Work buffers; they only grow.
  std::vector<std::uint8_t> m_mix;
  std::vector<std::uint8_t> m_width[2];
  std::vector<float> m_floatIn[2];
  // Resampled output per channel: m_held samples from m_start not yet given.
  std::vector<float> m_floatOut[2];
  std::size_t m_start = 0;
  std::uint32_t m_held = 0;

  std::uint64_t m_totalIn = 0;   // samples per channel given to the resampler
  std::uint64_t m_totalOut = 0;  // samples per channel written to the caller
  std::uint32_t m_largestBlock = 0;
};

}  // namespace tarnwick
