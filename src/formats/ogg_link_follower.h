// Follows the links of an Ogg Vorbis file page by page: reads each link's
// three headers (VorbisHeaderReader), sets up its libvorbis state, and hands
// its audio pages on. Pages of other logical streams (a multiplexed video
// stream, say) are passed over; a beginning-of-stream page that starts a
// Vorbis stream starts the next link.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/vorbis_header_reader.h"

namespace tarnwick {

// One link's libvorbis state: its info from the headers, its packet stream,
// and once a packet is decoded, the synthesis state.
class VorbisLinkCodec {
 public:
  VorbisLinkCodec();
  ~VorbisLinkCodec();
  VorbisLinkCodec(const VorbisLinkCodec&) = delete;
  VorbisLinkCodec& operator=(const VorbisLinkCodec&) = delete;

  // Reads the headers into the info (libvorbis is given an empty comment
  // header: the comments are read elsewhere) and opens the packet stream; the
  // audio on the page that completed the headers goes into it. 0, or
  // libvorbis's error (OV_EVERSION, OV_EBADHEADER, ...); OV_EIMPL for a
  // rate no source may have.
  int Start(const VorbisHeaderReader& headers, ogg_page& last);

  const vorbis_info& Info() const { return m_info; }
  // Audio followed the setup header on its page (and went into the stream).
  bool AudioOnHeaderPage() const { return m_audioOnHeaderPage; }
  int Serial() const { return m_serial; }

  void PageIn(ogg_page& page) { ogg_stream_pagein(&m_stream, &page); }
  // 1 with the next audio packet, 0 when the stream needs a page, -1 for a
  // gap in the stream.
  int NextPacket(ogg_packet& packet);

  // Decoding: a packet in, then the samples it completed (one buffer per
  // channel of the link), then how many of them were taken.
  void Decode(ogg_packet& packet);
  int Pending(float*** pcm);
  void Consumed(int samples) { vorbis_synthesis_read(&m_dsp, samples); }

 private:
  vorbis_info m_info;
  vorbis_comment m_comment;
  vorbis_dsp_state m_dsp;
  vorbis_block m_block;
  ogg_stream_state m_stream;
  int m_serial = 0;
  int m_skip = 0;  // header packets still to drop from the stream
  bool m_streaming = false, m_decoding = false, m_audioOnHeaderPage = false;
};

class OggLinkFollower {
 public:
  // `keepFirstComments`: gather the first link's comments (FirstComments).
  explicit OggLinkFollower(bool keepFirstComments);

  enum class Event {
    kNewLink,   // the page completed a link's headers; Link() is that link
    kLinkPage,  // a page of the current link, not yet given to it
    kOther,     // anything else: header pages, other streams, damage
  };
  Event Take(ogg_page& page);

  VorbisLinkCodec* Link() { return m_link.get(); }
  // A link's headers have begun and not ended.
  bool ReadingHeaders() const { return m_headers != nullptr; }
  // Why the last link whose headers began could not be set up: 0, or
  // libvorbis's error; OV_EBADHEADER for headers that are cut or damaged,
  // OV_EIMPL for a rate no source may have (RefusedRate).
  int LastError() const { return m_error; }
  long RefusedRate() const { return m_refusedRate; }
  std::vector<std::string>& FirstComments() { return m_firstComments; }

 private:
  Event Feed(ogg_page& page);

  bool m_keepComments;
  std::unique_ptr<VorbisHeaderReader> m_headers;
  bool m_pastBeginning = false;  // a page other than a beginning one came since m_headers began
  std::unique_ptr<VorbisLinkCodec> m_link;
  std::vector<std::string> m_firstComments;
  int m_error = 0;
  long m_refusedRate = 0;
};

}  // namespace tarnwick
