// Reads an Ogg Opus file: its stream facts, its comments, and its audio as
// float blocks at 48 kHz with one buffer per channel. libopusfile decodes,
// with the header's output gain applied, the pre-skip and the end trimming
// honoured and chained links followed, from the pages an OpusPageFilter
// gives it; the lengths come from the pages' granule positions.
//
// Calling order: OpenSource, Facts, optionally ReadTag, Read until kEnd or
// kError, Close (the destructor closes too; a closed reader may be opened
// again).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/audio_reader.h"

struct OggOpusFile;

namespace tarnwick {

class OpusPageFilter;

class COpusReader : public AudioReader {
 public:
  // Every Opus stream decodes at this rate.
  static constexpr int kRate = 48000;

  // With `keepTags` false the comments are passed over (probing for the
  // list needs none).
  explicit COpusReader(bool keepTags = true);
  ~COpusReader() override;
  COpusReader(const COpusReader&) = delete;
  COpusReader& operator=(const COpusReader&) = delete;

  Status OpenSource(const std::string& path) override;
  const StreamFacts& Facts() const override { return m_facts; }
  // A chained link with fewer channels than the widest repeats its channel 0
  // in the buffers up to the first link's count; BlockLayout names what the
  // link brings.
  ReadStatus Read(void* const* channels, std::uint32_t& count) override;
  const ChannelLayout& BlockLayout() const override { return m_blockLayout; }
  // Every comment of the first link and its picture; the seven texts too.
  // Once per open: the comments are handed over, not kept.
  SourceTag ReadTag() override;
  void Close() override;

  // The first link's channel count, and the audio's average bit rate in
  // kbps (the pages after the first link's headers over the length).
  int Channels() const { return m_facts.layout.Channels(); }
  int AverageKbps() const { return m_averageKbps; }

  // The links' lengths at 48 kHz from the file's granule positions: each
  // link's last less its first sample and its pre-skip. `widestChannels` is
  // the most channels of any link; a link that cannot be read gives its
  // reason in `problem`.
  struct Length {
    std::uint64_t samples = 0;
    int widestChannels = 0;
    std::int64_t fileBytes = 0;
    Status problem;
  };
  static Length LinkLengths(const std::string& path);

 private:
  // Decodes the next packet into m_pcm: op_read_float's result.
  int Refill();

  const bool m_keepTags;
  std::unique_ptr<OpusPageFilter> m_filter;
  OggOpusFile* m_file = nullptr;
  StreamFacts m_facts;
  ChannelLayout m_blockLayout;
  std::vector<std::string> m_comments;
  int m_averageKbps = 0;
  bool m_ended = false;

  // Decoded samples not yet delivered, interleaved, of one link.
  std::vector<float> m_pcm;
  int m_pcmChannels = 0;
  std::uint32_t m_pcmFrames = 0, m_pcmAt = 0;
};

}  // namespace tarnwick
