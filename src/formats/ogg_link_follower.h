// Follows the links of an Ogg Vorbis file page by page: reads each link's
// three headers (VorbisHeaderReader), sets up its libvorbis state, and hands
// its audio pages on. Pages of other logical streams (a multiplexed video
// stream, say) are passed over; a beginning-of-stream page that starts a
// Vorbis stream starts the next link.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdint>
#include <deque>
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

  void PageIn(ogg_page& page) {
    ogg_stream_pagein(&m_stream, &page);
    m_onHeaderPage = false;
  }
  // 1 with the next audio packet, 0 when the stream needs a page, -1 for a
  // gap in the stream. Packets are given as they stand, for counting.
  int NextPacket(ogg_packet& packet);

  // Decoding: DecodeNext puts the next packet into the decoder (false when
  // the stream needs a page), Pending gives the samples it completed (one
  // buffer per channel of the link), Consumed says how many were taken.
  //
  // The start is trimmed by what the first granule position says: the
  // packets up to the first one that carries a position are held (and
  // counted, the first packet included, wherever it sits) until it comes,
  // and the samples they decode to beyond that position are dropped. The
  // header page's position 0 says nothing of the audio and is passed over.
  bool DecodeNext();
  int Pending(float*** pcm);
  void Consumed(int samples) { vorbis_synthesis_read(&m_dsp, samples); }
  // No position came before the link's pages ended: the held packets are
  // decoded untrimmed. False when none was held.
  bool ReleaseHeld();

 private:
  vorbis_info m_info;
  vorbis_comment m_comment;
  vorbis_dsp_state m_dsp;
  vorbis_block m_block;
  ogg_stream_state m_stream;
  struct HeldPacket {
    ogg_packet packet;
    std::vector<unsigned char> bytes;  // what packet.packet points to
  };
  void Hold(ogg_packet& packet);
  void Decode(ogg_packet& packet);

  int m_serial = 0;
  int m_skip = 0;  // header packets still to drop from the stream
  bool m_streaming = false, m_decoding = false, m_audioOnHeaderPage = false;
  // The packets given now ended on the header page, whose position is 0.
  bool m_onHeaderPage = false;
  // The start: packets held until the first position, the samples they
  // decode to, the last one's block size; then the samples still to drop
  // and how far the positions handed to libvorbis are moved up, so that it
  // trims nothing at the start itself (it would only trim the last block).
  bool m_startSettled = false;
  std::deque<HeldPacket> m_held;
  std::int64_t m_counted = 0;
  long m_lastBlock = -1;
  std::int64_t m_dropLeft = 0, m_granuleShift = 0;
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
