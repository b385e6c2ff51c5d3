// The pages of an Ogg Opus file as the decoder is given them. Every link's
// identification header is checked (CheckOpusHead; no second stream beside
// it), its comment header is read field by field (CommentListParser) and
// handed on as an empty one on a page of its own, and the link's later pages
// are renumbered to follow that page. So a comment header of any size costs
// no more memory than the comments a tag carries, in the decoder too.
// Pages of other serial numbers between links are passed over; pages whose
// checksum fails never arrive, which the decoder sees as a hole.
#pragma once

#include <ogg/ogg.h>
#include <opus/opusfile.h>  // TagLib has a header of that name too

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/comment_list_parser.h"
#include "formats/ogg_page_source.h"
#include "platform/status.h"

namespace tarnwick {

class OpusPageFilter {
 public:
  // With `keepComments` false the first link's comments are passed over too.
  explicit OpusPageFilter(bool keepComments);
  ~OpusPageFilter();
  OpusPageFilter(const OpusPageFilter&) = delete;
  OpusPageFilter& operator=(const OpusPageFilter&) = delete;

  // Opens `path`; false with errno's value in `error`.
  bool Open(const std::string& path, int& error);

  // Reads on until the first link's headers are through. On failure why.
  Status ReadFirstHeaders();
  const OpusHead& FirstHead() const { return m_firstHead; }
  // The first link's comments ("KEY=value", raw bytes), in stream order.
  std::vector<std::string>& FirstComments() { return m_firstComments; }
  // Bytes of the file's pages that hold the first link's headers.
  std::int64_t FirstHeaderBytes() const { return m_firstHeaderBytes; }

  // The next bytes of the filtered stream into `out`: how many, 0 at its
  // end, -1 when the file cannot go on (Failure() says why).
  int Read(unsigned char* out, int size);
  const Status& Failure() const { return m_failure; }

 private:
  enum class Stage { kLinkStart, kTags, kAudio };

  // Takes the file's next page: false at the end of the file or on failure.
  bool TakeNextPage();
  bool TakeLinkStart(const ogg_page& page);
  bool TakeTagsPage(const ogg_page& page);
  void TakeAudioPage(const ogg_page& page);
  bool Fail(Status failure);
  void Emit(const ogg_page& page, long pageNumber);

  const bool m_keepComments;
  OggPageSource m_pages;
  Status m_failure;
  bool m_ended = false;
  int m_links = 0;

  Stage m_stage = Stage::kLinkStart;
  int m_serial = 0;
  long m_nextPage = 0;      // while reading the comment header
  bool m_inPacket = false;  // the comment header has begun and not ended
  long m_tagsPage = 0;      // number of the comment header's first page
  long m_shift = 0;         // pages taken out of the link so far
  std::unique_ptr<CommentListParser> m_tags;

  OpusHead m_firstHead{};
  std::vector<std::string> m_firstComments;
  std::int64_t m_firstHeaderBytes = 0;

  std::string m_out;  // filtered bytes not yet read
  std::size_t m_outAt = 0;
};

}  // namespace tarnwick
