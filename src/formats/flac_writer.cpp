/*
 * Encodes blocks of PCM samples into a FLAC file through libFLAC's stream encoder, with an
 * optional seek table, comments, an optional picture and padding ahead of the audio. The calls go
 * in order: Open, Configure, the comments and picture, Start, WriteBlock for each block, then
 * Close or Abandon. Encoded bytes pass through static callbacks into a buffer and from there to
 * the output file. The first failure since Open is kept in m_error, and it makes Close answer
 * false even if later steps succeed.
 */
#include "formats/flac_writer.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cstdio>

#include "platform/output_file.h"
#include "platform/text.h"

namespace tarnwick {
namespace {

// The largest body a metadata block's 24-bit length field can state.
constexpr std::uint64_t kMaxBlockBody = (1u << 24) - 1;
// Bytes of a PICTURE block body besides its texts and data.
constexpr std::uint64_t kPictureFixedBytes = 32;

std::string Describe(const FlacSettings& s) {
  return std::to_string(s.rate) + " Hz, " + std::to_string(s.channels) +
         (s.channels == 1 ? " channel, " : " channels, ") + std::to_string(s.bitsPerSample) +
         " bits";
}

}  // namespace

// libFLAC's encoder, the metadata blocks it writes (which must live until it
// finishes), and the file its callbacks write to through a buffer.
struct CFlacWriter::Encoder {
  FLAC__StreamEncoder* flac = nullptr;
  // Null until Configure makes it, which is how AddComment and SetPicture recognise a call that
  // comes too early.
  FLAC__StreamMetadata* comments = nullptr;
  FLAC__StreamMetadata* picture = nullptr;
  FLAC__StreamMetadata* seekTable = nullptr;
  FLAC__StreamMetadata* padding = nullptr;

  OutputFile file;
  static constexpr std::size_t kFlushBytes = 64 * 1024;
  std::vector<FLAC__byte> buffer;  // written bytes not yet in the file
  // Counts the bytes still in the buffer too: 65536 in the file and 100 waiting give 65636.
  std::uint64_t position = 0;      // where the encoder stands in the file
  std::uint64_t samples = 0;       // per channel, handed to the encoder

  // The encoder goes before the blocks because it holds pointers to them.
  ~Encoder() {
    if (flac) FLAC__stream_encoder_delete(flac);
    for (FLAC__StreamMetadata* block : {comments, picture, seekTable, padding})
      if (block) FLAC__metadata_object_delete(block);
  }

  bool Flush() {
    if (buffer.empty()) return !file.Failed();
    const bool written = file.Write(buffer.data(), buffer.size());
    // Emptied even when the write failed, so the same bytes are never sent twice.
    buffer.clear();
    return written;
  }

  static FLAC__StreamEncoderWriteStatus OnWrite(const FLAC__StreamEncoder*,
                                                const FLAC__byte bytes[], size_t size, uint32_t,
                                                uint32_t, void* client) {
    Encoder& e = *static_cast<Encoder*>(client);
    e.buffer.insert(e.buffer.end(), bytes, bytes + size);
    e.position += size;
    // The whole buffer goes out once it reaches the limit: 65530 bytes held and 20 more make
    // 65550, past 65536. An error answer here puts libFLAC in its client error state, which
    // StateReason turns into a message.
    if (e.buffer.size() >= kFlushBytes && !e.Flush())
      return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    return e.file.Failed() ? FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR
                           : FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  }

  static FLAC__StreamEncoderSeekStatus OnSeek(const FLAC__StreamEncoder*, FLAC__uint64 offset,
                                              void* client) {
    Encoder& e = *static_cast<Encoder*>(client);
    // Waiting bytes belong at the old place, so they must reach the file before it moves. libFLAC
    // seeks back when it finishes, to complete the header it wrote at the start.
    if (!e.Flush() || !e.file.Seek(offset)) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    e.position = offset;
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
  }

  static FLAC__StreamEncoderTellStatus OnTell(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                              void* client) {
    *offset = static_cast<Encoder*>(client)->position;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
  }

  // Seek points the audio did not reach (the expected length was longer)
  // become placeholders, which every reader passes over.
  void ClearUnreachedSeekPoints() {
    // Must run before the encoder finishes, since that is when libFLAC writes the table back into
    // the file. Samples count from 0, so a point equal to the total is unreached as well: with
    // 100000 samples, a point at 88200 stays and one at 132300 is cleared. The points are in
    // ascending order, so the placeholders end up last, as the format requires.
    if (!seekTable) return;
    FLAC__StreamMetadata_SeekTable& table = seekTable->data.seek_table;
    for (FLAC__uint32 i = 0; i < table.num_points; ++i) {
      FLAC__StreamMetadata_SeekPoint& point = table.points[i];
      if (point.sample_number != FLAC__STREAM_METADATA_SEEKPOINT_PLACEHOLDER &&
          point.sample_number >= samples) {
        point.sample_number = FLAC__STREAM_METADATA_SEEKPOINT_PLACEHOLDER;
        point.stream_offset = 0;
        point.frame_samples = 0;
      }
    }
  }

  // Why the encoder stopped, by its state.
  std::string StateReason() const {
    switch (FLAC__stream_encoder_get_state(flac)) {
      case FLAC__STREAM_ENCODER_VERIFY_DECODER_ERROR:
      case FLAC__STREAM_ENCODER_VERIFY_MISMATCH_IN_AUDIO_DATA:
        return "the FLAC encoder's check of its own output found a mismatch";
      case FLAC__STREAM_ENCODER_CLIENT_ERROR:
      case FLAC__STREAM_ENCODER_IO_ERROR:
        return "the target could not be written";
      case FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR:
        return "the FLAC encoder ran out of memory";
      default:
        return std::string("the FLAC encoder failed (") +
               FLAC__stream_encoder_get_resolved_state_string(flac) + ")";
    }
  }
};

CFlacWriter::CFlacWriter() = default;

// An unfinished stream is completed here, not dropped, and its result is lost; call Abandon first
// to give it up.
CFlacWriter::~CFlacWriter() { Close(); }

// Keeps the first reason, as later failures often follow from it. The answer is always false, so
// callers can return it directly.
bool CFlacWriter::Fail(std::string reason) {
  if (m_error.empty()) m_error = std::move(reason);
  return false;
}

bool CFlacWriter::Open(const std::string& path) {
  // Finishes a file still open. The error is cleared only afterwards, because this close may set
  // one.
  Close();
  m_encoder = std::make_unique<Encoder>();
  m_error.clear();
  m_started = false;
  m_result = false;
  if (!m_encoder->file.Open(path)) return Fail("the target file could not be created");
  return true;
}

bool CFlacWriter::Configure(const FlacSettings& settings) {
  if (!m_encoder || m_started) return Fail("the FLAC writer was used out of order");
  m_settings = settings;
  const FlacSettings& s = settings;
  if (s.channels < 1 || s.channels > static_cast<int>(FLAC__MAX_CHANNELS) ||
      s.bitsPerSample < static_cast<int>(FLAC__MIN_BITS_PER_SAMPLE) || s.bitsPerSample > 24 ||
      s.rate < 1 || !FLAC__format_sample_rate_is_valid(static_cast<uint32_t>(s.rate)) ||
      s.level < 0 || s.level > 8)
    return Fail("the FLAC encoder refuses " + Describe(s));
  Encoder& e = *m_encoder;
  e.flac = FLAC__stream_encoder_new();
  e.comments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
  e.padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
  if (!e.flac || !e.comments || !e.padding) return Fail("the FLAC encoder ran out of memory");
  e.padding->length = kPaddingBytes;
  // Rates above the subset's limit are still FLAC, outside the subset.
  const bool subset = FLAC__format_sample_rate_is_subset(static_cast<uint32_t>(s.rate));
  // The &= runs every setter and keeps any refusal, so one check after the last is enough.
  bool set = FLAC__stream_encoder_set_verify(e.flac, s.verify);
  set &= FLAC__stream_encoder_set_streamable_subset(e.flac, subset);
  set &= FLAC__stream_encoder_set_channels(e.flac, static_cast<uint32_t>(s.channels));
  set &= FLAC__stream_encoder_set_bits_per_sample(e.flac, static_cast<uint32_t>(s.bitsPerSample));
  set &= FLAC__stream_encoder_set_sample_rate(e.flac, static_cast<uint32_t>(s.rate));
  set &= FLAC__stream_encoder_set_compression_level(e.flac, static_cast<uint32_t>(s.level));
  set &= FLAC__stream_encoder_set_total_samples_estimate(e.flac, s.expectedSamples);
  if (!set) return Fail("the FLAC encoder refuses " + Describe(s));
  // The table's size is fixed before any audio is written, so it needs an expected length; with 0,
  // meaning unknown, there is none. Too long an expectation is put right in Close.
  if (s.expectedSamples > 0) {
    e.seekTable = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
    if (!e.seekTable ||
        !FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(
            e.seekTable, static_cast<uint32_t>(kSeekPointSeconds * s.rate), s.expectedSamples) ||
        !FLAC__metadata_object_seektable_template_sort(e.seekTable, true))
      return Fail("the FLAC encoder ran out of memory");
  }
  // Added directly because AddComment refuses this key. A mask of 0x3F is written as "0x003F"; 32
  // bits need at most 10 characters and the closing zero, which fit in 16.
  if (s.channelMask != 0) {
    char mask[16];
    std::snprintf(mask, sizeof mask, "0x%04X", static_cast<unsigned>(s.channelMask));
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    if (FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, kChannelMaskKey,
                                                                       mask))
      FLAC__metadata_object_vorbiscomment_append_comment(e.comments, entry, false);
  }
  return true;
}

void CFlacWriter::SetComments(const TagTexts& texts) {
  const std::string* values[7] = {&texts.title, &texts.artist,  &texts.album, &texts.date,
                                  &texts.genre, &texts.comment, &texts.track};
  for (int i = 0; i < 7; ++i) {
    // A track text without a positive leading number is left out; otherwise the whole text is
    // written, not just the number.
    if (i == 6 && LeadingInteger(*values[i]) <= 0) continue;
    AddComment(kCommentKeys[i], *values[i]);
  }
}

void CFlacWriter::AddComment(const std::string& key, const std::string& value) {
  // Refused comments are dropped without an error. The mask key is among them, so a tag copied
  // from a source cannot contradict the mask set by Configure.
  if (!m_encoder || !m_encoder->comments || m_started || value.empty() ||
      !IsValidUtf8(value) || EqualsIgnoreAsciiCase(key, kChannelMaskKey))
    return;
  // The entry is made (and its name and value checked) by libFLAC.
  FLAC__StreamMetadata_VorbisComment_Entry entry;
  if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, key.c_str(),
                                                                      value.c_str()))
    return;
  // False means no copy: the comment block takes over the entry's memory, so it is not freed here.
  FLAC__metadata_object_vorbiscomment_append_comment(m_encoder->comments, entry, false);
}

void CFlacWriter::SetPicture(const TagPicture& picture) {
  if (!m_encoder || !m_encoder->comments || m_started ||
      picture.type > FLAC__STREAM_METADATA_PICTURE_TYPE_PUBLISHER_LOGOTYPE)
    return;
  // The fixed part is eight 4-byte fields. With a 10-byte MIME type and no description, the data
  // may take 16777215 - 32 - 10 = 16777173 bytes. This limit also keeps the 32-bit cast of the
  // data size below from cutting it.
  if (kPictureFixedBytes + picture.mime.size() + picture.description.size() +
          picture.data.size() > kMaxBlockBody)
    return;
  FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
  if (!block) return;
  FLAC__StreamMetadata_Picture& p = block->data.picture;
  p.type = static_cast<FLAC__StreamMetadata_Picture_Type>(picture.type);
  p.width = picture.width;
  p.height = picture.height;
  p.depth = picture.depth;
  p.colors = picture.colors;
  // libFLAC's setters take non-const pointers, hence the local copies; the true arguments make it
  // copy the contents, so these may go when the method returns.
  std::string mime = picture.mime, description = picture.description;
  const bool made =
      FLAC__metadata_object_picture_set_mime_type(block, mime.data(), true) &&
      FLAC__metadata_object_picture_set_description(
          block, reinterpret_cast<FLAC__byte*>(description.data()), true) &&
      FLAC__metadata_object_picture_set_data(
          block, reinterpret_cast<FLAC__byte*>(const_cast<char*>(picture.data.data())),
          static_cast<FLAC__uint32>(picture.data.size()), true);
  if (!made || !FLAC__metadata_object_picture_is_legal(block, nullptr)) {
    FLAC__metadata_object_delete(block);
    return;
  }
  // The last accepted picture wins; a refused one leaves the earlier picture in place.
  if (m_encoder->picture) FLAC__metadata_object_delete(m_encoder->picture);
  m_encoder->picture = block;
}

bool CFlacWriter::Start() {
  if (!m_encoder || !m_encoder->flac || m_started)
    return Fail("the FLAC writer was used out of order");
  Encoder& e = *m_encoder;
  std::vector<FLAC__StreamMetadata*> blocks;
  for (FLAC__StreamMetadata* block : {e.seekTable, e.comments, e.picture, e.padding})
    if (block) blocks.push_back(block);
  if (!FLAC__stream_encoder_set_metadata(e.flac, blocks.data(),
                                         static_cast<uint32_t>(blocks.size())))
    return Fail("the FLAC encoder ran out of memory");
  // This already writes the metadata through OnWrite, so comments and pictures must be set before
  // it.
  const FLAC__StreamEncoderInitStatus status = FLAC__stream_encoder_init_stream(
      e.flac, Encoder::OnWrite, Encoder::OnSeek, Encoder::OnTell, nullptr, &e);
  if (status == FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR) return Fail(e.StateReason());
  if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
    return Fail("the FLAC encoder refuses " + Describe(m_settings) + " (" +
                FLAC__StreamEncoderInitStatusString[status] + ")");
  m_started = true;
  return true;
}

bool CFlacWriter::WriteBlock(const std::int32_t* const* channels, std::uint32_t n) {
  // Samples are passed on unscaled and must fit the configured depth: -32768 to 32767 for 16 bits.
  if (!m_started) return Fail("the FLAC writer was used out of order");
  if (n == 0) return m_error.empty();
  Encoder& e = *m_encoder;
  if (!FLAC__stream_encoder_process(e.flac, channels, n)) return Fail(e.StateReason());
  // Counted only once accepted, as Close judges the seek points by this total.
  e.samples += n;
  return true;
}

bool CFlacWriter::Close() {
  // A repeated call answers with the result of the first.
  if (!m_encoder) return m_result;
  Encoder& e = *m_encoder;
  bool ok = m_error.empty();
  if (m_started) {
    e.ClearUnreachedSeekPoints();
    if (!FLAC__stream_encoder_finish(e.flac)) ok = Fail(e.StateReason());
  }
  // Comes after the finish, which still writes the last frame and the completed header through the
  // buffer. Each step runs even if an earlier one failed, so the file is closed in any case.
  if (!e.Flush()) ok = Fail("the target could not be written");
  if (!e.file.Close()) ok = Fail("the target could not be written");
  // A file that never reached Start holds no stream and does not count as a success.
  m_result = ok && m_started;
  m_encoder.reset();
  m_started = false;
  return m_result;
}

// Deleting libFLAC's encoder finishes nothing of the stream; the file
// closes with the encoder's state.
void CFlacWriter::Abandon() {
  // Skips the finish and the final flush that Close performs, so bytes still in the buffer are
  // discarded. A later Close answers false.
  m_encoder.reset();
  m_started = false;
  m_result = false;
}

}  // namespace tarnwick
