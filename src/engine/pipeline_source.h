// The source side of every pipeline: opens the reader of a source format,
// gathers the facts a target pipeline needs, and hands it a read function,
// so each target is written once for all sources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/amplify.h"
#include "engine/audio_format.h"
#include "engine/channel_layout_step.h"
#include "engine/pipeline_common.h"
#include "engine/row_control.h"
#include "formats/mp3_reader.h"
#include "formats/ogg_reader.h"
#include "formats/read_status.h"
#include "formats/wav_reader.h"
#include "tags/tag_fields.h"
#include "tags/tag_texts.h"

namespace tarnwick {

static_assert(COggReader::kMaxBlock <= kPipelineBlock && CMp3Reader::kMaxBlock <= kPipelineBlock &&
                  CWavReader::kMaxBlock <= kPipelineBlock,
              "a reader's block fits the pipeline's buffers");

// What a target pipeline needs to know of an open source.
struct SourceFacts {
  AudioFormat format = FMT_OGG;
  int rate = 0;
  ChannelLayout layout;     // of the channels the reader delivers
  int channels = 1;         // block channel count, 1 or 2
  // Buffers the reader fills: the layout's channels, or more for a chained
  // Ogg file whose later links are wider than its first.
  int readChannels = 0;
  int bits = 16;            // of the delivered samples: 16, or 8 for 8-bit WAV
  std::uint32_t total = 0;  // samples per channel, for progress; 0 when unknown
  // The source's duration in samples per channel at `rate`: `total`, but for
  // a chained Ogg file whose links change rate; 0 when unknown.
  std::uint64_t duration = 0;
  // The source's own tag, valid during the body's call: an Ogg source's
  // seven texts and all its comments ("KEY=value"), an MP3 source's ID3v1
  // record when it has one; null otherwise.
  const TagTexts* oggTags = nullptr;
  const std::vector<std::string>* oggComments = nullptr;
  const Id3v1Record* mp3Record = nullptr;
};

// A read function that fills the step's source buffers with `readInto` and
// then has the step mix them into the block.
template <typename ReadInto>
auto MixedRead(ReadInto readInto) {
  return [readInto](ChannelLayoutStep& step, std::uint32_t& n, int& rate) {
    const ReadStatus status = readInto(step, n, rate);
    step.Mix(n);
    return status;
  };
}

// Opens `source` with the reader of `format` (anything but Ogg and MP3 is
// WAV) and returns `body(facts, read)`, where `read(step, n, rate)` fills the
// step's buffers with the next block, mixed into the block's channels where
// the step mixes, sets `rate` to the block's sample rate and answers the
// reader's status. The rate is facts.rate throughout, but for the later
// links of a chained Ogg file, which may have rates of their own. When
// the source cannot be opened the reason goes to `control` and the answer
// is false; no target has been touched then.
template <typename Body>
bool ReadSource(AudioFormat format, const std::string& source, RowControl& control, Body&& body) {
  SourceFacts facts;
  facts.format = format;
  if (format == FMT_OGG) {
    COggReader reader;
    if (!reader.Open(source)) {
      control.Fail(reader.m_error);
      return false;
    }
    facts.rate = reader.m_sampleRate;
    facts.layout = reader.m_layout;
    facts.channels = BlockChannels(facts.layout);
    facts.readChannels = reader.m_readChannels;
    // Progress counts the samples the blocks bring, at each link's rate.
    facts.total = static_cast<std::uint32_t>(reader.m_blockSamples & 0xFFFFFFFF);
    facts.duration = reader.m_totalSamples;
    TagTexts tags;
    reader.GetTags(tags);
    facts.oggTags = &tags;
    facts.oggComments = &reader.m_comments;
    return body(facts, MixedRead([&](ChannelLayoutStep& step, std::uint32_t& n, int& rate) {
      const ReadStatus status = reader.ReadBlock(step.Channels(), n);
      rate = n > 0 ? reader.BlockRate() : facts.rate;
      step.Follow(reader.BlockLayout());  // each link mixed by its own layout
      return status;
    }));
  }
  if (format == FMT_MP3) {
    CMp3Reader reader;
    if (!reader.Open(source)) {
      control.Fail(reader.m_error);
      return false;
    }
    facts.rate = reader.m_info.samplerate;
    facts.layout = reader.m_layout;
    facts.channels = BlockChannels(facts.layout);
    facts.total = reader.m_info.nsamp == Mp3StreamInfo::kUnknownLength
                      ? 0
                      : static_cast<std::uint32_t>(reader.m_info.nsamp);
    facts.duration = facts.total;
    Id3v1Record record;
    if (reader.ReadId3v1(record)) facts.mp3Record = &record;
    return body(facts, MixedRead([&](ChannelLayoutStep& step, std::uint32_t& n, int& rate) {
      rate = facts.rate;
      return reader.ReadBlock(step.Channels(), n);
    }));
  }
  CWavReader reader;
  facts.format = FMT_WAV;
  if (!reader.Open(source)) {
    control.Fail(reader.m_error);
    return false;
  }
  if (!reader.SelectDecoder()) {
    control.Fail("no decoder for this WAVE format");
    return false;
  }
  facts.rate = static_cast<int>(reader.m_sampleRate);
  facts.layout = reader.m_layout;
  facts.channels = BlockChannels(facts.layout);
  facts.bits = reader.m_bitsPerSample == 8 ? 8 : 16;
  facts.total = reader.m_totalSamples;
  facts.duration = facts.total;
  return body(facts, MixedRead([&](ChannelLayoutStep& step, std::uint32_t& n, int& rate) {
    rate = facts.rate;
    return reader.ReadBlock(step.Buffers(), n);
  }));
}

// Scales one block by the target's amplification, in the width the reader
// delivered (8-bit unsigned or 16-bit samples).
inline void AmplifyBlock(const Amplification& amp, int bits, std::int16_t* left,
                         std::int16_t* right, std::uint32_t n, int channels) {
  if (!amp.on) return;
  if (bits == 8) {
    Amplify8(reinterpret_cast<std::uint8_t*>(left), reinterpret_cast<std::uint8_t*>(right), n,
             channels, amp.factor);
  } else {
    Amplify16(left, right, n, channels, amp.factor);
  }
}

}  // namespace tarnwick
