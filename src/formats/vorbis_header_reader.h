// Gathers the three Vorbis header packets of one link from its pages
// without ever holding the comment packet whole: the identification and
// setup packets are kept, the comment packet is read field by field as its
// bytes arrive (CommentListParser), and a field longer than
// kLongestUsefulComment (a picture over the carried cap) is passed over
// unread. So a comment header of any size costs no more memory than the
// comments a tag can carry.
#pragma once

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/comment_list_parser.h"

namespace tarnwick {

class VorbisHeaderReader {
 public:
  // With `keepComments` false every comment is passed over.
  explicit VorbisHeaderReader(bool keepComments);

  enum class Step {
    kMore,       // give the link's next page
    kDone,       // all three headers are here
    kNotVorbis,  // the link's first packet is not a Vorbis identification header
    kDamaged,    // a header is cut, oversized or out of sequence
  };

  // Feeds the link's next page: its first (beginning-of-stream) page first,
  // then every page of the same serial number in order.
  Step Feed(const ogg_page& page);

  int Serial() const { return m_serial; }
  const std::string& Identification() const { return m_identification; }
  const std::string& Setup() const { return m_setup; }
  // The comments kept ("KEY=value", raw bytes), in stream order.
  std::vector<std::string>& Comments() { return m_comments.Comments(); }

  // Whether the page that completed the headers goes on with audio packets
  // after the setup header, and how many header packets began on it (the
  // first packets a stream of that page gives, to be dropped).
  bool AudioOnLastPage() const { return m_audioOnLastPage; }
  int HeadersBegunOnLastPage() const { return m_begunOnLastPage; }

  // Limits that keep a hostile file from taking memory: the setup header
  // here, the comments in CommentListParser.
  static constexpr std::size_t kMaxSetup = 4u << 20;

 private:
  bool Append(const unsigned char* data, std::size_t size);
  bool EndPacket();

  int m_serial = 0;
  bool m_started = false;
  long m_nextPage = 0;
  int m_packet = 0;         // 0 identification, 1 comments, 2 setup, 3 done
  bool m_inPacket = false;  // a packet has begun and not ended
  std::string m_identification, m_setup;
  CommentListParser m_comments;
  bool m_audioOnLastPage = false;
  int m_begunOnLastPage = 0;
};

}  // namespace tarnwick
