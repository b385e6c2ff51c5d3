/*
 * Walks the element headers of a Matroska file and returns small patches that make unwanted
 * attachments look like Void elements. Hidden checks the EBML header and the Segment, then
 * descends through nested loops to the fields of each attached file, every level bounded by the
 * end of its parent. All levels share one Walk and so one element budget, and a header it cannot
 * accept ends the loop that asked for it. A patch is as long as the header it covers, so no later
 * offset shifts.
 */
#include "formats/matroska_attachments.h"

#include <algorithm>
#include <optional>

namespace tarnwick {
namespace {

// The IDs keep their length marker bits, as Walk::At does when it reads them: 0x61A7 starts with
// the bits 01 and so is two bytes long.
constexpr std::uint32_t kEbmlId = 0x1A45DFA3;
constexpr std::uint32_t kSegmentId = 0x18538067;
constexpr std::uint32_t kAttachmentsId = 0x1941A469;
constexpr std::uint32_t kAttachedFileId = 0x61A7;
constexpr std::uint32_t kMimeTypeId = 0x4660;
constexpr std::uint32_t kFileDataId = 0x465C;
constexpr unsigned char kVoidId = 0xEC;
// Elements looked at in all: a hostile file of tiny elements ends the walk.
constexpr int kMostElements = 1 << 20;
constexpr std::size_t kLongestMime = 255;

// With an unknown size, size is 0 and End() equals DataStart(), so unknownSize must be tested
// before End() is used to step on.
struct Element {
  std::uint32_t id = 0;
  std::int64_t offset = 0;  // of its header
  int headerBytes = 0;
  std::int64_t size = 0;  // of its data
  bool unknownSize = false;

  std::int64_t DataStart() const { return offset + headerBytes; }
  std::int64_t End() const { return DataStart() + size; }
};

// The position of the first set bit gives the length: 0x1A is 00011010, so 4 bytes. A zero byte
// has no marker and gives 0.
int VintLength(unsigned char first) {
  for (int length = 1; length <= 8; ++length) {
    if (first & (0x80 >> (length - 1))) return length;
  }
  return 0;
}

class Walk {
 public:
  Walk(const MatroskaAttachments::ReadAt& read, std::int64_t size) : m_read(read), m_size(size) {}

  // The header of the element at `offset`, which must lie before `end`.
  std::optional<Element> At(std::int64_t offset, std::int64_t end) {
    if (++m_elements > kMostElements || offset < 0 || offset >= end) return std::nullopt;
    // Room for the longest header accepted, a 4-byte ID and an 8-byte size. The read is cut at
    // `end`, so a header cannot run past its parent.
    unsigned char b[12] = {};
    const std::int64_t got =
        m_read(offset, b, static_cast<std::size_t>(std::min<std::int64_t>(sizeof b, end - offset)));
    if (got < 2) return std::nullopt;
    Element e;
    e.offset = offset;
    const int idBytes = VintLength(b[0]);
    // An ID that fills all the bytes read leaves no size byte to look at next.
    if (idBytes == 0 || idBytes > 4 || idBytes >= got) return std::nullopt;
    for (int i = 0; i < idBytes; ++i) e.id = e.id << 8 | b[i];
    const int sizeBytes = VintLength(b[idBytes]);
    if (sizeBytes == 0 || idBytes + sizeBytes > got) return std::nullopt;
    // The mask clears the length marker: the bytes 0x41 0x00 have length 2 and give 0x01, then
    // 256.
    std::uint64_t value = b[idBytes] & (0xFFu >> sizeBytes);
    for (int i = 1; i < sizeBytes; ++i) value = value << 8 | b[idBytes + i];
    e.headerBytes = idBytes + sizeBytes;
    // All value bits set means unknown size, as in the single byte 0xFF, whose value is 127.
    e.unknownSize = value == (std::uint64_t{1} << (7 * sizeBytes)) - 1;
    // Bounding the size by the file's keeps the cast and End() in range. It may still pass the
    // parent's end, which callers clamp.
    if (!e.unknownSize && value > static_cast<std::uint64_t>(m_size)) return std::nullopt;
    e.size = e.unknownSize ? 0 : static_cast<std::int64_t>(value);
    return e;
  }

  std::string Text(const Element& e) {
    std::string text(static_cast<std::size_t>(std::min<std::int64_t>(e.size, kLongestMime)), '\0');
    const std::int64_t got = m_read(e.DataStart(), text.data(), text.size());
    text.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    return text;
  }

  std::int64_t Size() const { return m_size; }

 private:
  // Held by reference, so the reader must outlive the walk.
  const MatroskaAttachments::ReadAt& m_read;
  std::int64_t m_size;
  int m_elements = 0;
};

// A Void element header as long as `e`'s, covering all of `e`; empty when
// its length cannot be said in that many bytes.
std::string VoidHeader(const Element& e) {
  // The Void ID takes one byte and the size at most eight; a header byte left over counts as Void
  // data. With a 10-byte header and 5000 data bytes, the Void header takes 9 and its size is 5001,
  // which makes 5010 either way.
  const int sizeBytes = std::min(8, e.headerBytes - 1);
  const std::uint64_t voidSize =
      static_cast<std::uint64_t>(e.size) + static_cast<std::uint64_t>(e.headerBytes - 1 - sizeBytes);
  // The all-ones value is excluded because it would read as unknown size.
  if (voidSize >= (std::uint64_t{1} << (7 * sizeBytes)) - 1) return std::string();
  std::string header(1, static_cast<char>(kVoidId));
  for (int i = sizeBytes - 1; i >= 0; --i) {
    unsigned char byte = static_cast<unsigned char>(voidSize >> (8 * i));
    if (i == sizeBytes - 1) byte |= static_cast<unsigned char>(0x80 >> (sizeBytes - 1));
    header += static_cast<char>(byte);
  }
  return header;
}

}  // namespace

std::vector<MatroskaAttachments::Replacement> MatroskaAttachments::Hidden(const ReadAt& read,
                                                                        std::int64_t size) {
  std::vector<Replacement> hidden;
  Walk walk(read, size);
  const auto ebml = walk.At(0, size);
  if (!ebml || ebml->id != kEbmlId || ebml->unknownSize) return hidden;
  const auto segment = walk.At(ebml->End(), size);
  if (!segment || segment->id != kSegmentId) return hidden;
  const std::int64_t segmentEnd =
      segment->unknownSize ? size : std::min(size, segment->End());
  // Counts over all Attachments elements of the segment, not for each one.
  std::uint64_t keptPictures = 0;
  // The segment's elements by their sizes; one of unknown size (a live
  // stream's cluster) ends the walk, as nothing after it can be found.
  for (auto top = walk.At(segment->DataStart(), segmentEnd); top && !top->unknownSize;
       top = walk.At(top->End(), segmentEnd)) {
    if (top->id != kAttachmentsId) continue;
    const std::int64_t attachmentsEnd = std::min(segmentEnd, top->End());
    for (auto file = walk.At(top->DataStart(), attachmentsEnd); file && !file->unknownSize;
         file = walk.At(file->End(), attachmentsEnd)) {
      if (file->id != kAttachedFileId) continue;
      std::string mime;
      std::uint64_t dataBytes = 0;
      const std::int64_t fileEnd = std::min(attachmentsEnd, file->End());
      // The fields may come in any order, so the decision waits until all have been seen.
      for (auto part = walk.At(file->DataStart(), fileEnd); part && !part->unknownSize;
           part = walk.At(part->End(), fileEnd)) {
        if (part->id == kMimeTypeId) mime = walk.Text(*part);
        if (part->id == kFileDataId) dataBytes += static_cast<std::uint64_t>(part->size);
      }
      const bool picture = mime.compare(0, 6, "image/") == 0;
      // A picture that would pass the limit is hidden without being counted, so a smaller one may
      // still be kept: of 10, 8 and 5 MiB, the first and third stay. A missing MIME type does not
      // count as a picture.
      if (picture && keptPictures + dataBytes <= kKeptPictureBytes) {
        keptPictures += dataBytes;
        continue;
      }
      std::string header = VoidHeader(*file);
      // With no header to show, the attachment is left visible.
      if (!header.empty()) hidden.push_back({file->offset, std::move(header)});
    }
  }
  return hidden;
}

}  // namespace tarnwick
