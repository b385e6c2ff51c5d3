#include "engine/resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cstring>

namespace tarnwick {
namespace {

bool IsWide(std::int32_t bits) { return bits == 16; }
bool IsFloat(std::int32_t bits) { return bits == 32; }
bool IsTwo(std::int32_t channels) { return channels == 2; }
std::size_t BytesPerSample(std::int32_t bits) { return IsFloat(bits) ? 4 : IsWide(bits) ? 2 : 1; }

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

template <typename T, typename Mean>
void MixAs(const void* first, const void* second, void* out, std::uint32_t n, Mean mean) {
  const auto* a = static_cast<const T*>(first);
  const auto* b = static_cast<const T*>(second);
  auto* o = static_cast<T*>(out);
  for (std::uint32_t i = 0; i < n; ++i) o[i] = mean(a[i], b[i]);
}

// The mean of two channels in their own width: the floor for integers.
void Mix(const void* first, const void* second, void* out, std::uint32_t n, std::int32_t bits) {
  if (IsFloat(bits)) {
    MixAs<float>(first, second, out, n, [](float a, float b) { return (a + b) * 0.5f; });
  } else if (IsWide(bits)) {
    MixAs<std::int16_t>(first, second, out, n, [](std::int16_t a, std::int16_t b) {
      return static_cast<std::int16_t>((a + b) >> 1);
    });
  } else {
    MixAs<std::uint8_t>(first, second, out, n, [](std::uint8_t a, std::uint8_t b) {
      return static_cast<std::uint8_t>((a + b) >> 1);
    });
  }
}

void ToFloat(const void* in, float* out, std::uint32_t n, std::int32_t bits) {
  if (IsFloat(bits)) {
    std::memcpy(out, in, n * sizeof(float));
  } else if (IsWide(bits)) {
    const auto* s = static_cast<const std::int16_t*>(in);
    for (std::uint32_t i = 0; i < n; ++i) out[i] = s[i] * (1.0f / 32768.0f);
  } else {
    const auto* u = static_cast<const std::uint8_t*>(in);
    for (std::uint32_t i = 0; i < n; ++i) out[i] = (u[i] - 128) * (1.0f / 128.0f);
  }
}

// Integers: clamped to -1..1, scaled and truncated toward zero: 16 bits give
// -32767..32767, 8 bits give 1..255. Floats as they are.
void FromFloat(const float* in, void* out, std::uint32_t n, std::int32_t bits) {
  if (IsFloat(bits)) {
    std::memcpy(out, in, n * sizeof(float));
  } else if (IsWide(bits)) {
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

CResampler::~CResampler() { CloseConverter(); }

void CResampler::CloseConverter() {
  if (m_converter != nullptr) soxr_delete(m_converter);
  m_converter = nullptr;
}

int CResampler::ConvertedChannels() const {
  return IsTwo(m_inChannels) && IsTwo(m_outChannels) ? 2 : 1;
}

bool CResampler::Prepare() {
  CloseConverter();
  m_prepared = false;
  m_flushed = false;
  m_start = 0;
  m_held = 0;
  m_totalIn = m_totalOut = 0;
  m_largestBlock = 0;
  if (m_inRate <= 0 || m_outRate <= 0) return false;
  // Float samples are converted only to float samples.
  if (IsFloat(m_inBits) != IsFloat(m_outBits)) return false;
  if (RatesDiffer()) {
    // Planar single-precision floats in and out, high quality, one thread.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    m_converter = soxr_create(m_inRate, m_outRate, static_cast<unsigned>(ConvertedChannels()),
                              &error, &io, &quality, &runtime);
    if (error != nullptr || m_converter == nullptr) {
      CloseConverter();
      return false;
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
  if (!IsFloat(m_inBits) && IsWide(m_inBits) != outWide) {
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
      Mix(first, second, mixed, n, m_outBits);
      first = mixed;
    }
  }
  std::memcpy(firstOut, first, bytes);
  if (outTwo) std::memcpy(secondOut, second, bytes);
  return n;
}

std::uint32_t CResampler::ProcessRate(const void* first, const void* second, std::uint32_t n,
                                      void* firstOut, void* secondOut) {
  if (IsTwo(m_inChannels) && !IsTwo(m_outChannels)) {
    void* mixed = Room(m_mix, n * BytesPerSample(m_inBits));
    Mix(first, second, mixed, n, m_inBits);
    first = mixed;
  }
  for (int ch = 0; ch < ConvertedChannels(); ++ch)
    ToFloat(ch == 0 ? first : second, Room(m_floatIn[ch], n), n, m_inBits);
  Convert(n);
  m_totalIn += n;
  m_largestBlock = std::max(m_largestBlock, n);
  return Emit(OutputCapacity(n), firstOut, secondOut);
}

// Room for `count` more samples per channel after the held ones; `out` gets
// where each channel's room starts. Held samples move to the front only when
// the given ones before them are at least as many, so each sample moves a
// bounded number of times.
void CResampler::OutputRoom(std::uint32_t count, float* out[2]) {
  const int channels = ConvertedChannels();
  const bool compact = m_start > 0 && m_start >= m_held;
  for (int ch = 0; ch < channels; ++ch) {
    std::vector<float>& buffer = m_floatOut[ch];
    if (compact)
      std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(m_start),
                buffer.begin() + static_cast<std::ptrdiff_t>(m_start + m_held), buffer.begin());
  }
  if (compact) m_start = 0;
  for (int ch = 0; ch < channels; ++ch)
    out[ch] = Room(m_floatOut[ch], m_start + m_held + count) + m_start + m_held;
}

// Feeds all n samples per channel of m_floatIn to the resampler; it takes
// them in several calls when it has more output than the room offered.
void CResampler::Convert(std::uint32_t n) {
  const auto room = static_cast<std::uint32_t>(
      static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(m_outRate) /
          static_cast<std::uint64_t>(m_inRate) + 64);
  const int channels = ConvertedChannels();
  std::uint32_t used = 0;
  while (used < n) {
    const float* in[2] = {nullptr, nullptr};
    for (int ch = 0; ch < channels; ++ch) in[ch] = m_floatIn[ch].data() + used;
    float* out[2] = {nullptr, nullptr};
    OutputRoom(room, out);
    std::size_t inUsed = 0, got = 0;
    const soxr_error_t error = soxr_process(m_converter, in, n - used, &inUsed, out, room, &got);
    if (error != nullptr || (inUsed == 0 && got == 0)) break;  // the resampler refuses: stop
    used += static_cast<std::uint32_t>(inUsed);
    m_held += static_cast<std::uint32_t>(got);
  }
}

// Takes the resampler's last samples until the stream has `target` samples
// in all, then makes the count exact: the surplus is dropped, a shortfall
// padded with silence.
void CResampler::Drain(std::uint64_t target) {
  const int channels = ConvertedChannels();
  while (m_totalOut + m_held < target) {
    const auto room = static_cast<std::uint32_t>(target - m_totalOut - m_held + 64);
    float* out[2] = {nullptr, nullptr};
    OutputRoom(room, out);
    std::size_t got = 0;
    const soxr_error_t error = soxr_process(m_converter, nullptr, 0, nullptr, out, room, &got);
    if (error != nullptr || got == 0) break;
    m_held += static_cast<std::uint32_t>(got);
  }
  const std::uint64_t have = m_totalOut + m_held;
  if (have > target) {
    m_held -= static_cast<std::uint32_t>(std::min<std::uint64_t>(m_held, have - target));
  } else if (have < target) {
    const auto pad = static_cast<std::uint32_t>(target - have);
    float* out[2] = {nullptr, nullptr};
    OutputRoom(pad, out);
    for (int ch = 0; ch < channels; ++ch) std::fill_n(out[ch], pad, 0.0f);
    m_held += pad;
  }
}

std::uint32_t CResampler::Flush(void* firstOut, void* secondOut) {
  if (!m_prepared || !RatesDiffer()) return 0;
  if (!m_flushed) {
    m_flushed = true;
    const auto in = static_cast<std::uint64_t>(m_inRate);
    const std::uint64_t target = (m_totalIn * static_cast<std::uint64_t>(m_outRate) + in / 2) / in;
    Drain(target);
  }
  return Emit(OutputCapacity(m_largestBlock), firstOut, secondOut);
}

// Writes up to `room` held samples per channel in the output width, the one
// resampled channel to both outputs when two are wanted, and keeps the rest.
std::uint32_t CResampler::Emit(std::uint32_t room, void* firstOut, void* secondOut) {
  const std::uint32_t m = std::min(room, m_held);
  if (m == 0) return 0;
  const int converted = ConvertedChannels();
  for (int ch = 0; ch < converted; ++ch)
    FromFloat(m_floatOut[ch].data() + m_start, ch == 0 ? firstOut : secondOut, m, m_outBits);
  if (converted == 1 && IsTwo(m_outChannels))
    std::memcpy(secondOut, firstOut, m * BytesPerSample(m_outBits));
  m_start += m;
  m_held -= m;
  m_totalOut += m;
  return m;
}

}  // namespace tarnwick
