#include "formats/ogg_link_follower.h"

#include <algorithm>
#include <limits>

#include "formats/source_rate.h"

namespace tarnwick {
namespace {

// Packets held at most while waiting for a link's first granule position: a
// page ends at most 255 of them, and a stream whose pages state none is
// decoded untrimmed once this many wait.
constexpr std::size_t kMostHeld = 1024;

// A comment header with no vendor and no comments, framing bit set.
unsigned char kEmptyComment[] = {3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1};

ogg_packet HeaderPacket(const std::string& bytes, long number) {
  ogg_packet packet{};
  // libvorbis reads a header packet and never writes to it.
  packet.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
  packet.bytes = static_cast<long>(bytes.size());
  packet.b_o_s = number == 0;
  packet.packetno = number;
  return packet;
}

}  // namespace

VorbisLinkCodec::VorbisLinkCodec() {
  vorbis_info_init(&m_info);
  vorbis_comment_init(&m_comment);
}

VorbisLinkCodec::~VorbisLinkCodec() {
  if (m_decoding) {
    vorbis_block_clear(&m_block);
    vorbis_dsp_clear(&m_dsp);
  }
  if (m_streaming) ogg_stream_clear(&m_stream);
  vorbis_comment_clear(&m_comment);
  vorbis_info_clear(&m_info);
}

int VorbisLinkCodec::Start(const VorbisHeaderReader& headers, ogg_page& last) {
  ogg_packet identification = HeaderPacket(headers.Identification(), 0);
  ogg_packet comment{};
  comment.packet = kEmptyComment;
  comment.bytes = sizeof kEmptyComment;
  comment.packetno = 1;
  ogg_packet setup = HeaderPacket(headers.Setup(), 2);
  for (ogg_packet* packet : {&identification, &comment, &setup}) {
    if (const int result = vorbis_synthesis_headerin(&m_info, &m_comment, packet); result != 0)
      return result;
  }
  // A link at 0 Hz or a wild rate would reach no target: it is refused.
  if (m_info.rate < 0 || !IsSourceRate(static_cast<std::uint64_t>(m_info.rate))) return OV_EIMPL;
  m_serial = headers.Serial();
  ogg_stream_init(&m_stream, m_serial);
  m_streaming = true;
  if (headers.AudioOnLastPage()) {
    // The stream gives the packets that begin on that page: the header
    // packets among them are dropped.
    ogg_stream_pagein(&m_stream, &last);
    m_skip = headers.HeadersBegunOnLastPage();
    m_audioOnHeaderPage = true;
    m_onHeaderPage = ogg_page_granulepos(&last) == 0;
  }
  return 0;
}

int VorbisLinkCodec::NextPacket(ogg_packet& packet) {
  for (;;) {
    const int result = ogg_stream_packetout(&m_stream, &packet);
    if (result <= 0 || m_skip == 0) return result;
    --m_skip;
  }
}

void VorbisLinkCodec::Decode(ogg_packet& packet) {
  // The synthesis state is made at the first packet: a reader that is only
  // asked for the facts (a listing) never pays for it.
  if (!m_decoding) {
    if (vorbis_synthesis_init(&m_dsp, &m_info) != 0) return;
    vorbis_block_init(&m_dsp, &m_block);
    m_decoding = true;
  }
  // A packet that is not audio (or is damaged) gives no block and is passed over.
  if (vorbis_synthesis(&m_block, &packet) == 0) vorbis_synthesis_blockin(&m_dsp, &m_block);
}

bool VorbisLinkCodec::DecodeNext() {
  ogg_packet packet;
  while (!m_startSettled) {
    const int result = NextPacket(packet);
    if (result == 0) return false;
    // A gap after packets were held leaves the start unknown; one before
    // them is where the stream began (a header page not numbered 0, say).
    if (result > 0) Hold(packet);
    else if (!m_held.empty()) m_startSettled = true;
  }
  if (!m_held.empty()) {
    HeldPacket& held = m_held.front();
    held.packet.packet = held.bytes.data();
    Decode(held.packet);
    m_held.pop_front();
    return true;
  }
  const int result = NextPacket(packet);
  if (result > 0) {
    // A position the stream cannot hold (negative, or past the counter's
    // end once shifted) is taken as none.
    if (packet.granulepos < 0 ||
        packet.granulepos > std::numeric_limits<ogg_int64_t>::max() - m_granuleShift)
      packet.granulepos = -1;
    else
      packet.granulepos += m_granuleShift;
    Decode(packet);
  }
  return result != 0;
}

void VorbisLinkCodec::Hold(ogg_packet& packet) {
  // Negative positions are none; so is the header page's 0.
  if (packet.granulepos < 0 || (m_onHeaderPage && packet.granulepos == 0)) packet.granulepos = -1;
  // Samples as libvorbis counts them: none for the first block, then a
  // quarter of each block and of the one before it.
  const long block = vorbis_packet_blocksize(&m_info, &packet);
  if (block > 0) {
    if (m_lastBlock > 0) m_counted += (m_lastBlock + block) / 4;
    m_lastBlock = block;
  }
  HeldPacket held{packet, std::vector<unsigned char>(packet.packet, packet.packet + packet.bytes)};
  if (packet.granulepos != -1) {
    // Fewer samples than the packets decode to: the first ones are cut. On
    // a last page the end is cut instead, as libvorbis does.
    if (!packet.e_o_s && m_counted > packet.granulepos) {
      m_dropLeft = m_granuleShift = m_counted - packet.granulepos;
      held.packet.granulepos = m_counted;
    }
    m_startSettled = true;
  }
  m_held.push_back(std::move(held));
  if (m_held.size() >= kMostHeld) m_startSettled = true;
}

bool VorbisLinkCodec::ReleaseHeld() {
  m_startSettled = true;
  return !m_held.empty();
}

int VorbisLinkCodec::Pending(float*** pcm) {
  if (!m_decoding) return 0;
  for (;;) {
    const int available = vorbis_synthesis_pcmout(&m_dsp, pcm);
    if (available <= 0 || m_dropLeft == 0) return available;
    const int dropped = static_cast<int>(std::min<std::int64_t>(available, m_dropLeft));
    vorbis_synthesis_read(&m_dsp, dropped);
    m_dropLeft -= dropped;
  }
}

OggLinkFollower::OggLinkFollower(bool keepFirstComments) : m_keepComments(keepFirstComments) {}

OggLinkFollower::Event OggLinkFollower::Take(ogg_page& page) {
  if (m_headers) {
    const bool bos = ogg_page_bos(&page) != 0;
    if (ogg_page_serialno(&page) == m_headers->Serial()) {
      m_pastBeginning = m_pastBeginning || !bos;
      return Feed(page);
    }
    // The beginning pages of a group of streams come before any other page;
    // one after that starts a new link, and the headers whose pages went
    // missing are given up.
    if (!bos || !m_pastBeginning) {
      m_pastBeginning = m_pastBeginning || !bos;
      return Event::kOther;
    }
    m_error = OV_EBADHEADER;
    m_headers.reset();
  }
  if (ogg_page_bos(&page)) {
    m_headers = std::make_unique<VorbisHeaderReader>(m_keepComments);
    m_pastBeginning = false;
    return Feed(page);
  }
  if (m_link && ogg_page_serialno(&page) == m_link->Serial()) return Event::kLinkPage;
  return Event::kOther;
}

OggLinkFollower::Event OggLinkFollower::Feed(ogg_page& page) {
  switch (m_headers->Feed(page)) {
    case VorbisHeaderReader::Step::kMore:
      return Event::kOther;
    case VorbisHeaderReader::Step::kNotVorbis:
      // Another kind of stream: its pages are passed over.
      m_headers.reset();
      return Event::kOther;
    case VorbisHeaderReader::Step::kDamaged:
      m_headers.reset();
      m_error = OV_EBADHEADER;
      return Event::kOther;
    case VorbisHeaderReader::Step::kDone:
      break;
  }
  auto link = std::make_unique<VorbisLinkCodec>();
  m_error = link->Start(*m_headers, page);
  if (m_error == OV_EIMPL) m_refusedRate = link->Info().rate;
  if (m_keepComments) {
    m_firstComments = std::move(m_headers->Comments());
    m_keepComments = false;
  }
  m_headers.reset();
  if (m_error != 0) return Event::kOther;
  m_link = std::move(link);
  return Event::kNewLink;
}

}  // namespace tarnwick
