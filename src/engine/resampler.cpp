#include "engine/resampler.h"

#include <libresample.h>

#include <algorithm>
#include <cstring>

namespace tarnwick {
namespace {

bool IsWide(std::int32_t bits) { return bits == 16; }
bool IsTwo(std::int32_t channels) { return channels == 2; }
std::size_t BytesPerSample(std::int32_t bits) { return IsWide(bits) ? 2 : 1; }

// Makes `v` hold at least `count` elements, keeping what it holds.
template <typename T>
T* Room(std::vector<T>& v, std::size_t count) {
  if (v.size() < count) v.resize(count);
  return v.data();
}

void Widen(const std::uint8_t* in, std::int16_t* out, std::uint32_t n) {
  // (u - 128) << 8, written as a product so negative values stay defined.
  for (std::uint32_t i = 0; i < n; ++i) out[i] = static_cast<std::int16_t>((in[i] - 128) * 256);
}

void Narrow(const std::int16_t* in, std::uint8_t* out, std::uint32_t n) {
  // The high byte (arithmetic shift) plus 128.
  for (std::uint32_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((in[i] >> 8) + 128);
}

// The floor of the mean of two channels, in their own width.
void Mix(const void* first, const void* second, void* out, std::uint32_t n, bool wide) {
  if (wide) {
    const auto* a = static_cast<const std::int16_t*>(first);
    const auto* b = static_cast<const std::int16_t*>(second);
    auto* o = static_cast<std::int16_t*>(out);
    for (std::uint32_t i = 0; i < n; ++i) o[i] = static_cast<std::int16_t>((a[i] + b[i]) >> 1);
  } else {
    const auto* a = static_cast<const std::uint8_t*>(first);
    const auto* b = static_cast<const std::uint8_t*>(second);
    auto* o = static_cast<std::uint8_t*>(out);
    for (std::uint32_t i = 0; i < n; ++i) o[i] = static_cast<std::uint8_t>((a[i] + b[i]) >> 1);
  }
}

void ToFloat(const void* in, float* out, std::uint32_t n, bool wide) {
  if (wide) {
    const auto* s = static_cast<const std::int16_t*>(in);
    for (std::uint32_t i = 0; i < n; ++i) out[i] = s[i] * (1.0f / 32768.0f);
  } else {
    const auto* u = static_cast<const std::uint8_t*>(in);
    for (std::uint32_t i = 0; i < n; ++i) out[i] = (u[i] - 128) * (1.0f / 128.0f);
  }
}

// Clamped to -1..1, scaled and truncated toward zero: 16 bits give
// -32767..32767, 8 bits give 1..255.
void FromFloat(const float* in, void* out, std::uint32_t n, bool wide) {
  if (wide) {
    auto* s = static_cast<std::int16_t*>(out);
    for (std::uint32_t i = 0; i < n; ++i) {
      const double v = std::clamp(static_cast<double>(in[i]), -1.0, 1.0);
      s[i] = static_cast<std::int16_t>(v * 32767.0);
    }
  } else {
    auto* u = static_cast<std::uint8_t*>(out);
    for (std::uint32_t i = 0; i < n; ++i) {
      const double v = std::clamp(static_cast<double>(in[i]), -1.0, 1.0);
      u[i] = static_cast<std::uint8_t>(128 + static_cast<int>(v * 127.0));
    }
  }
}

}  // namespace

CResampler::~CResampler() { CloseConverters(); }

void CResampler::CloseConverters() {
  for (void*& converter : m_converter) {
    if (converter != nullptr) resample_close(converter);
    converter = nullptr;
  }
}

int CResampler::ConvertedChannels() const {
  return IsTwo(m_inChannels) && IsTwo(m_outChannels) ? 2 : 1;
}

bool CResampler::Prepare() {
  CloseConverters();
  m_prepared = false;
  m_flushed = false;
  m_held[0] = m_held[1] = 0;
  m_totalIn = m_totalOut = 0;
  m_largestBlock = 0;
  if (m_inRate <= 0 || m_outRate <= 0) return false;
  if (RatesDiffer()) {
    m_factor = static_cast<double>(m_outRate) / static_cast<double>(m_inRate);
    for (int ch = 0; ch < ConvertedChannels(); ++ch) {
      m_converter[ch] = resample_open(1, m_factor, m_factor);
      if (m_converter[ch] == nullptr) {
        CloseConverters();
        return false;
      }
    }
  }
  m_prepared = true;
  return true;
}

std::uint32_t CResampler::OutputCapacity(std::uint32_t n) const {
  if (m_inRate <= 0 || m_outRate <= 0 || !RatesDiffer()) return n;
  const std::uint64_t room = (static_cast<std::uint64_t>(m_outRate / m_inRate) + 1) * n;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(room, UINT32_MAX));
}

std::uint32_t CResampler::Process(const void* firstIn, const void* secondIn, std::uint32_t n,
                                  void* firstOut, void* secondOut) {
  if (!m_prepared || m_flushed || n == 0) return 0;
  if (!RatesDiffer()) return ProcessSameRate(firstIn, secondIn, n, firstOut, secondOut);
  return ProcessRate(firstIn, secondIn, n, firstOut, secondOut);
}

std::uint32_t CResampler::ProcessSameRate(const void* first, const void* second, std::uint32_t n,
                                          void* firstOut, void* secondOut) {
  const bool inTwo = IsTwo(m_inChannels), outTwo = IsTwo(m_outChannels);
  const bool outWide = IsWide(m_outBits);
  const std::size_t bytes = n * BytesPerSample(m_outBits);

  // Width first...
  if (IsWide(m_inBits) != outWide) {
    for (int ch = 0; ch < (inTwo ? 2 : 1); ++ch) {
      void* to = Room(m_width[ch], bytes);
      const void* from = ch == 0 ? first : second;
      if (outWide)
        Widen(static_cast<const std::uint8_t*>(from), static_cast<std::int16_t*>(to), n);
      else
        Narrow(static_cast<const std::int16_t*>(from), static_cast<std::uint8_t*>(to), n);
    }
    first = m_width[0].data();
    second = inTwo ? m_width[1].data() : nullptr;
  }
  // ...then the channel count, in the new width.
  if (inTwo != outTwo) {
    if (outTwo) {
      second = first;
    } else {
      void* mixed = Room(m_mix, bytes);
      Mix(first, second, mixed, n, outWide);
      first = mixed;
    }
  }
  std::memcpy(firstOut, first, bytes);
  if (outTwo) std::memcpy(secondOut, second, bytes);
  return n;
}

std::uint32_t CResampler::ProcessRate(const void* first, const void* second, std::uint32_t n,
                                      void* firstOut, void* secondOut) {
  const bool inWide = IsWide(m_inBits);
  if (IsTwo(m_inChannels) && !IsTwo(m_outChannels)) {
    void* mixed = Room(m_mix, n * BytesPerSample(m_inBits));
    Mix(first, second, mixed, n, inWide);
    first = mixed;
  }
  for (int ch = 0; ch < ConvertedChannels(); ++ch) {
    ToFloat(ch == 0 ? first : second, Room(m_floatIn, n), n, inWide);
    Convert(ch, n);
  }
  m_totalIn += n;
  m_largestBlock = std::max(m_largestBlock, n);
  return Emit(OutputCapacity(n), firstOut, secondOut);
}

// Feeds all n floats of m_floatIn to the channel's converter; the converter
// may take them in several calls when it has more output than room.
void CResampler::Convert(int channel, std::uint32_t n) {
  std::vector<float>& out = m_floatOut[channel];
  std::uint32_t& held = m_held[channel];
  std::uint32_t used = 0;
  while (used < n) {
    Room(out, std::size_t{held} + OutputCapacity(n - used) + 16);
    int inUsed = 0;
    const int got = resample_process(m_converter[channel], m_factor, m_floatIn.data() + used,
                                     static_cast<int>(n - used), 0, &inUsed, out.data() + held,
                                     static_cast<int>(out.size() - held));
    if (got < 0 || (got == 0 && inUsed == 0)) break;  // the converter refuses: stop
    used += static_cast<std::uint32_t>(inUsed);
    held += static_cast<std::uint32_t>(got);
  }
}

// Takes the converter's last samples until the channel has `target` samples
// in all, then makes the count exact: the surplus is dropped, a shortfall
// padded with silence.
void CResampler::Drain(int channel, std::uint64_t target) {
  std::vector<float>& out = m_floatOut[channel];
  std::uint32_t& held = m_held[channel];
  float none = 0.0f;
  while (m_totalOut + held < target) {
    Room(out, std::size_t{held} + static_cast<std::size_t>(target - m_totalOut - held) + 16);
    int inUsed = 0;
    const int got = resample_process(m_converter[channel], m_factor, &none, 0, 1, &inUsed,
                                     out.data() + held, static_cast<int>(out.size() - held));
    if (got <= 0) break;
    held += static_cast<std::uint32_t>(got);
  }
  const std::uint64_t have = m_totalOut + held;
  if (have > target) {
    held -= static_cast<std::uint32_t>(std::min<std::uint64_t>(held, have - target));
  } else if (have < target) {
    const auto pad = static_cast<std::uint32_t>(target - have);
    float* at = Room(out, std::size_t{held} + pad) + held;
    std::fill(at, at + pad, 0.0f);
    held += pad;
  }
}

std::uint32_t CResampler::Flush(void* firstOut, void* secondOut) {
  if (!m_prepared || !RatesDiffer()) return 0;
  if (!m_flushed) {
    m_flushed = true;
    const auto in = static_cast<std::uint64_t>(m_inRate);
    const std::uint64_t target = (m_totalIn * static_cast<std::uint64_t>(m_outRate) + in / 2) / in;
    for (int ch = 0; ch < ConvertedChannels(); ++ch) Drain(ch, target);
  }
  return Emit(OutputCapacity(m_largestBlock), firstOut, secondOut);
}

// Writes up to `room` held samples per channel in the output width, the one
// converted channel to both outputs when two are wanted, and keeps the rest.
std::uint32_t CResampler::Emit(std::uint32_t room, void* firstOut, void* secondOut) {
  const int converted = ConvertedChannels();
  std::uint32_t m = std::min(room, m_held[0]);
  if (converted == 2) m = std::min(m, m_held[1]);
  if (m == 0) return 0;
  const bool outWide = IsWide(m_outBits);
  for (int ch = 0; ch < converted; ++ch) {
    float* held = m_floatOut[ch].data();
    FromFloat(held, ch == 0 ? firstOut : secondOut, m, outWide);
    std::copy(held + m, held + m_held[ch], held);
    m_held[ch] -= m;
  }
  if (converted == 1 && IsTwo(m_outChannels))
    std::memcpy(secondOut, firstOut, m * BytesPerSample(m_outBits));
  m_totalOut += m;
  return m;
}

}  // namespace tarnwick
