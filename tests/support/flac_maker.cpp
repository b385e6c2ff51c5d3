/*
 * Encodes FLAC streams into memory from a spec and decodes FLAC files into a flat record, both
 * through libFLAC's callbacks. When encoding, samples and metadata blocks go to the encoder, whose
 * writes and seeks act on one growing string reached through the client pointer. When decoding,
 * the frame and metadata callbacks fill the caller's record as the stream is read, and the verdict
 * on it is formed once the decoder has finished. Encoder and decoder settings have to be made
 * before the matching init call.
 */
#include "support/flac_maker.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/audio_maker.h"
#include "support/temp_dir.h"

namespace tarnwick::test {
namespace {

// An encoder's output kept in memory, with the seeking that lets libFLAC
// complete STREAMINFO at the end.
struct MemoryFile {
  std::string bytes;
  // The next write position. It falls behind the end of the bytes when the encoder seeks back to
  // complete its header.
  std::size_t at = 0;

  static FLAC__StreamEncoderWriteStatus Write(const FLAC__StreamEncoder*, const FLAC__byte b[],
                                              size_t n, uint32_t, uint32_t, void* client) {
    auto& f = *static_cast<MemoryFile*>(client);
    // The string grows only when a write passes its end, so a rewrite of the header replaces bytes
    // in place and keeps the audio behind it.
    if (f.at + n > f.bytes.size()) f.bytes.resize(f.at + n);
    std::memcpy(&f.bytes[f.at], b, n);
    f.at += n;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  }
  static FLAC__StreamEncoderSeekStatus Seek(const FLAC__StreamEncoder*, FLAC__uint64 to,
                                            void* client) {
    static_cast<MemoryFile*>(client)->at = static_cast<std::size_t>(to);
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
  }
  static FLAC__StreamEncoderTellStatus Tell(const FLAC__StreamEncoder*, FLAC__uint64* at,
                                            void* client) {
    *at = static_cast<MemoryFile*>(client)->at;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
  }
};

struct DecodeState {
  // Belongs to the caller of DecodeFlacFile; the callbacks only fill it.
  DecodedFlac* out;
  bool error = false;
};

FLAC__StreamDecoderWriteStatus OnFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                       const FLAC__int32* const buffer[], void* client) {
  DecodedFlac& out = *static_cast<DecodeState*>(client)->out;
  // libFLAC delivers one array per channel. Frames in the outer loop and channels in the inner one
  // give interleaved order, for stereo L0 R0 L1 R1.
  for (unsigned i = 0; i < frame->header.blocksize; ++i)
    for (unsigned c = 0; c < frame->header.channels; ++c) out.samples.push_back(buffer[c][i]);
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void OnMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client) {
  DecodedFlac& out = *static_cast<DecodeState*>(client)->out;
  out.blockTypes.push_back(static_cast<int>(block->type));
  switch (block->type) {
    case FLAC__METADATA_TYPE_STREAMINFO: {
      const auto& si = block->data.stream_info;
      out.channels = static_cast<int>(si.channels);
      out.bits = static_cast<int>(si.bits_per_sample);
      out.rate = static_cast<long>(si.sample_rate);
      out.statedSamples = si.total_samples;
      out.minBlocksize = si.min_blocksize;
      out.maxBlocksize = si.max_blocksize;
      // One nonzero byte is enough; an all-zero signature is FLAC's way of saying that none was
      // computed.
      for (const FLAC__byte b : si.md5sum) out.md5Set |= b != 0;
      break;
    }
    case FLAC__METADATA_TYPE_VORBIS_COMMENT:
      for (FLAC__uint32 i = 0; i < block->data.vorbis_comment.num_comments; ++i) {
        const auto& e = block->data.vorbis_comment.comments[i];
        // The entry's stated length is used instead of a search for a terminator, so a zero byte
        // inside a value does not cut it short.
        out.comments.emplace_back(reinterpret_cast<const char*>(e.entry), e.length);
      }
      break;
    case FLAC__METADATA_TYPE_PICTURE: {
      const auto& p = block->data.picture;
      TagPicture picture;
      picture.type = static_cast<std::uint32_t>(p.type);
      picture.mime = p.mime_type;
      picture.description = reinterpret_cast<const char*>(p.description);
      picture.width = p.width;
      picture.height = p.height;
      picture.depth = p.depth;
      picture.colors = p.colors;
      picture.data.assign(reinterpret_cast<const char*>(p.data), p.data_length);
      out.pictures.push_back(std::move(picture));
      break;
    }
    case FLAC__METADATA_TYPE_SEEKTABLE:
      for (FLAC__uint32 i = 0; i < block->data.seek_table.num_points; ++i) {
        const auto& point = block->data.seek_table.points[i];
        if (point.sample_number != FLAC__STREAM_METADATA_SEEKPOINT_PLACEHOLDER)
          out.seekPoints.push_back(point.sample_number);
      }
      break;
    case FLAC__METADATA_TYPE_PADDING:
      // The length leaves out the block's own 4-byte header, and several padding blocks add up.
      out.paddingBytes += block->length;
      break;
    default:
      break;
  }
}

// Only records that something went wrong. The decoder may regain sync and carry on after an error,
// so the flag has to outlast the decode to count in the verdict.
void OnError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
  static_cast<DecodeState*>(client)->error = true;
}

}  // namespace

std::vector<std::int32_t> MakeFlacSamples(int channels, long rate, std::size_t frames, int bits,
                                          std::uint32_t seed) {
  std::vector<std::int32_t> samples;
  samples.reserve(frames * static_cast<std::size_t>(channels));
  // At 16 bits this is 32768, giving the range -32768 to 32767. The limits are held in 64 bits so
  // that 32-bit depth does not overflow while they are worked out.
  const double full = std::ldexp(1.0, bits - 1);
  const std::int64_t top = static_cast<std::int64_t>(full) - 1;
  const std::int64_t bottom = -static_cast<std::int64_t>(full);
  // Unsigned arithmetic wraps, so a seed yields the same noise on each run.
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      state = state * 1103515245u + 12345u;
      std::int64_t v;
      // Frame 0 and each 997th after it hold a peak: the lowest value in even channels, the
      // highest in odd ones. A mono stream therefore gets only the lowest.
      if (f % 997 == 0) {
        v = (c & 1) ? top : bottom;  // the range's ends
      } else {
        const double tone = std::sin(2.0 * M_PI * ToneFrequency(c) * static_cast<double>(f) /
                                     static_cast<double>(rate));
        // The shift keeps the top three bits, 0 to 7, so the noise runs from -4 to 3 steps.
        v = std::llround(0.5 * full * tone) + static_cast<std::int64_t>(state >> 29) - 4;
      }
      // At 4 bits a tone of -4 to 4 plus the noise just fits the range -8 to 7; at smaller depths
      // the clamp is what keeps values inside.
      samples.push_back(static_cast<std::int32_t>(std::min(top, std::max(bottom, v))));
    }
  }
  return samples;
}

std::string MakeTestFlac(const TestFlacSpec& spec) {
  const std::vector<std::int32_t> samples =
      spec.samples.empty() ? MakeFlacSamples(spec.channels, spec.rate, spec.frames, spec.bits)
                           : spec.samples;
  FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
  FLAC__stream_encoder_set_channels(encoder, static_cast<unsigned>(spec.channels));
  FLAC__stream_encoder_set_bits_per_sample(encoder, static_cast<unsigned>(spec.bits));
  FLAC__stream_encoder_set_sample_rate(encoder, static_cast<unsigned>(spec.rate));
  FLAC__stream_encoder_set_compression_level(encoder, 5);
  // Lifts the limits of the streamable subset, which would otherwise rule out some block sizes and
  // sample rates.
  FLAC__stream_encoder_set_streamable_subset(encoder, false);
  if (spec.blocksize) FLAC__stream_encoder_set_blocksize(encoder, spec.blocksize);

  std::vector<FLAC__StreamMetadata*> blocks;
  FLAC__StreamMetadata* comments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
  for (const std::string& c : spec.comments) {
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    // The cast only satisfies the library's non-const field; the final true in the append call
    // makes libFLAC copy the text.
    entry.entry = reinterpret_cast<FLAC__byte*>(const_cast<char*>(c.data()));
    entry.length = static_cast<FLAC__uint32>(c.size());
    FLAC__metadata_object_vorbiscomment_append_comment(comments, entry, true);
  }
  // Added even when it holds no comments. STREAMINFO is not in this list because the encoder
  // writes that block itself.
  blocks.push_back(comments);
  for (const TagPicture& p : spec.pictures) {
    FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
    block->data.picture.type = static_cast<FLAC__StreamMetadata_Picture_Type>(p.type);
    // Writable copies for setters that take non-const pointers. They may end with this loop pass
    // because the setters are told to copy.
    std::string mime = p.mime, description = p.description, data = p.data;
    FLAC__metadata_object_picture_set_mime_type(block, mime.data(), true);
    FLAC__metadata_object_picture_set_description(
        block, reinterpret_cast<FLAC__byte*>(description.data()), true);
    FLAC__metadata_object_picture_set_data(block, reinterpret_cast<FLAC__byte*>(data.data()),
                                           static_cast<FLAC__uint32>(data.size()), true);
    block->data.picture.width = p.width;
    block->data.picture.height = p.height;
    blocks.push_back(block);
  }
  FLAC__stream_encoder_set_metadata(encoder, blocks.data(), static_cast<unsigned>(blocks.size()));

  MemoryFile file;
  bool ok = FLAC__stream_encoder_init_stream(encoder, MemoryFile::Write, MemoryFile::Seek,
                                             MemoryFile::Tell, nullptr,
                                             &file) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
  // The encoder is given samples per channel, so 8820 interleaved stereo values count as 4410.
  // With no samples the call is skipped and the stream holds metadata alone.
  if (ok && !samples.empty()) {
    ok = FLAC__stream_encoder_process_interleaved(
        encoder, samples.data(), static_cast<unsigned>(samples.size() / spec.channels));
  }
  // Finish stands on the left of && so that it runs even after a failure. It also flushes the last
  // partial block and seeks back to complete STREAMINFO.
  ok = FLAC__stream_encoder_finish(encoder) && ok;
  FLAC__stream_encoder_delete(encoder);
  // The encoder works with these very blocks, not with copies, so they are released only after it
  // is gone.
  for (FLAC__StreamMetadata* block : blocks) FLAC__metadata_object_delete(block);
  if (!ok) return std::string();
  // STREAMINFO's signature (bytes 26 to 41) left unset.
  if (!spec.md5 && file.bytes.size() > 42) std::fill(&file.bytes[26], &file.bytes[42], '\0');
  return file.bytes;
}

bool WriteTestFlac(const std::string& path, const TestFlacSpec& spec) {
  const std::string bytes = MakeTestFlac(spec);
  // An empty result means that encoding failed, and then no file is written.
  return !bytes.empty() && WriteFileBytes(path, bytes);
}

bool DecodeFlacFile(const std::string& path, DecodedFlac& out) {
  // The callbacks append to the lists, so a record used before has to be emptied first.
  out = DecodedFlac();
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  FLAC__stream_decoder_set_md5_checking(decoder, true);
  // By default libFLAC reports STREAMINFO alone; without this call the tags, pictures, seek points
  // and padding would not reach OnMetadata.
  FLAC__stream_decoder_set_metadata_respond_all(decoder);
  DecodeState state{&out};
  bool ok = FLAC__stream_decoder_init_file(decoder, path.c_str(), OnFrame, OnMetadata, OnError,
                                           &state) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
  // The channel count comes from STREAMINFO, so zero here means that no such block was seen.
  ok = ok && FLAC__stream_decoder_process_until_end_of_stream(decoder) && out.channels > 0;
  // A false result reports an MD5 mismatch. A file without a signature gives nothing to compare,
  // so it can still count as clean.
  const bool md5 = FLAC__stream_decoder_finish(decoder);
  FLAC__stream_decoder_delete(decoder);
  out.clean = ok && md5 && !state.error &&
              (out.statedSamples == 0 || out.statedSamples == out.Frames());
  return ok;
}

std::size_t FlacAudioOffset(const std::string& bytes) {
  if (bytes.compare(0, 4, "fLaC") != 0) return 0;
  std::size_t at = 4;
  for (;;) {
    if (at + 4 > bytes.size()) return 0;
    const auto header = static_cast<unsigned char>(bytes[at]);
    // The length is a big-endian 24-bit number: bytes 00 00 22 give 34, which moves the offset
    // from 4 to 42 past STREAMINFO.
    const std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
                               static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
                               static_cast<unsigned char>(bytes[at + 3]);
    at += 4 + length;
    // The top bit marks the last block. A length that runs past the end gives 0 here, or at the
    // next pass when more blocks were due.
    if (header & 0x80) return at <= bytes.size() ? at : 0;
  }
}

}  // namespace tarnwick::test
