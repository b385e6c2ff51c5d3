// Writes the seed corpora of the fuzz targets: small valid files made by the
// program's own writers and by the codec libraries, one folder per target.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "formats/flac_writer.h"
#include "formats/ogg_writer.h"
#include "formats/opus_writer.h"
#include "formats/wav_writer.h"
#include "support/audio_maker.h"
#include "support/av_maker.h"
#include "support/flac_maker.h"
#include "support/lnk_maker.h"
#include "support/mp3_maker.h"
#include "support/opus_maker.h"
#include "support/riff_maker.h"
#include "support/tag_maker.h"
#include "support/temp_dir.h"
#include "tags/id3v1.h"
#include "tags/vorbis_comment_map.h"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

std::string g_root;

bool Put(const std::string& target, const std::string& name, const std::string& bytes) {
  const std::string folder = g_root + "/" + target;
  ::mkdir(folder.c_str(), 0755);
  return WriteFileBytes(folder + "/" + name, bytes);
}

void OggSeeds() {
  struct Spec { const char* name; int channels; long rate; std::size_t frames; };
  for (const Spec s : {Spec{"mono8k", 1, 8000, 2000}, Spec{"stereo44k", 2, 44100, 3000},
                       Spec{"six22k", 6, 22050, 1000}}) {
    TestOggSpec spec;
    spec.channels = s.channels;
    spec.rate = s.rate;
    spec.frames = s.frames;
    spec.comments = {"TITLE=Seed", "ARTIST=Tarnwick", "TRACKNUMBER=3/12", "GENRE=Rock"};
    std::string bytes;
    if (EncodeTestOgg(spec, 7, bytes)) Put("ogg_reader", std::string(s.name) + ".ogg", bytes);
  }
  // A chain whose short links change rate and channel count.
  TestOggSpec first, second;
  first.channels = 1;
  first.rate = 8000;
  first.frames = 1000;
  first.comments = {"TITLE=First link"};
  second.rate = 11025;
  second.frames = 1500;
  std::string link1, link2;
  if (EncodeTestOgg(first, 7, link1) && EncodeTestOgg(second, 8, link2))
    Put("ogg_reader", "chain_rates.ogg", link1 + link2);
  // One made by the program's own writer.
  TempDir dir;
  COggWriter writer;
  const auto pcm = MakePcm(2, 11025, 2000, Signal::kTone);
  if (writer.Open(dir.File("w.ogg")) && writer.Configure(11025, 2, 32000)) {
    writer.SetComments(TagTexts{"Title", "Artist", "", "2024", "Jazz", "", "5"});
    std::vector<std::int16_t> l, r;
    for (std::size_t i = 0; i < pcm.size(); i += 2) {
      l.push_back(pcm[i]);
      r.push_back(pcm[i + 1]);
    }
    if (writer.Start() && writer.EncodeBlock(l.data(), r.data(), 2000) &&
        writer.EncodeBlock(nullptr, nullptr, 0) && writer.Close()) {
      Put("ogg_reader", "own_writer.ogg", ReadFileBytes(dir.File("w.ogg")));
    }
  }
}

void OpusSeeds() {
  struct Spec { const char* name; int channels; long rate; std::size_t frames; };
  for (const Spec s : {Spec{"mono8k", 1, 8000, 1600}, Spec{"stereo44k", 2, 44100, 2000},
                       Spec{"six48k", 6, 48000, 1920}}) {
    TestOpusSpec spec;
    spec.channels = s.channels;
    spec.rate = s.rate;
    spec.frames = s.frames;
    spec.kbps = 24;
    spec.comments = {"TITLE=Seed", "ARTIST=Tarnwick", "TRACKNUMBER=3/12",
                     "METADATA_BLOCK_PICTURE=" +
                         EncodeBase64(BuildPictureBlock(MakePicture(48, kFrontCover, 'o')))};
    std::string bytes;
    if (EncodeTestOpus(spec, 7, bytes)) Put("opus_reader", std::string(s.name) + ".opus", bytes);
  }
  // A chain whose short links change channel count and output gain.
  TestOpusSpec first, second;
  first.channels = 1;
  first.frames = 960;
  first.kbps = 16;
  second.frames = 1920;
  second.kbps = 24;
  second.outputGainQ8 = -512;
  std::string link1, link2;
  if (EncodeTestOpus(first, 7, link1) && EncodeTestOpus(second, 8, link2))
    Put("opus_reader", "chain.opus", link1 + link2);
  // One made by the program's own writer.
  TempDir dir;
  COpusWriter writer;
  const std::vector<float> tone(2205, 0.25f);
  if (writer.Open(dir.File("w.opus"))) {
    writer.AddComment("TITLE", "Own");
    if (writer.Start(22050, 1, 16, COpusWriter::kCbr) &&
        writer.Write(tone.data(), nullptr, 2205) && writer.Close())
      Put("opus_reader", "own_writer.opus", ReadFileBytes(dir.File("w.opus")));
  }
}

void Mp3Seeds() {
  TestMp3File plain;
  plain.audio.frames = 3000;
  Put("mp3_reader", "cbr.mp3", MakeTestMp3(plain));
  TestMp3File tagged = plain;
  tagged.prefix = Id3v2Tag(64);
  tagged.id3v1 = MakeId3v1("Seed", "Tarnwick", 17, 4);
  tagged.audio.channels = 1;
  tagged.audio.mode = Mp3Mode::kMono;
  tagged.audio.bitrate = 32;
  tagged.audio.sampleRate = 22050;
  Put("mp3_reader", "tagged_mono.mp3", MakeTestMp3(tagged));
  TestMp3File vbr = plain;
  vbr.audio.vbr = true;
  vbr.audio.infoHeader = true;
  vbr.prefix = AidHeader(16);
  Put("mp3_reader", "vbr_xing_aid.mp3", MakeTestMp3(vbr));
  TestMp3File mpeg2 = plain;
  mpeg2.audio.sampleRate = 16000;
  mpeg2.audio.bitrate = 24;
  Put("mp3_reader", "mpeg2.mp3", MakeTestMp3(mpeg2));
  // VBR without a Xing frame, counted by its frame headers: quiet, then noise.
  TestMp3File counted = plain;
  counted.audio.vbr = true;
  counted.audio.samples = MakePcm(1, 44100, 6000, Signal::kNoise, 0.3);
  std::fill_n(counted.audio.samples.begin(), 2000, 0);
  counted.id3v1 = MakeId3v1("Seed", "Tarnwick", 17, 4);
  Put("mp3_reader", "vbr_counted.mp3", MakeTestMp3(counted));
}

void WavSeeds(const std::string& fixtures) {
  const char* names[] = {"alaw_mono", "ulaw_stereo", "float32_stereo", "float64_mono", "gsm_mono",
                         "ima_mono", "ima_stereo", "ms_mono", "ms_stereo", "pcm_s16_mono",
                         "pcm_s24_6ch", "pcm_s32_mono", "pcm_u8_stereo"};
  for (const char* name : names) {
    const std::string bytes = ReadFileBytes(fixtures + "/" + name + ".wav");
    // Keep seeds small: the first 4 KiB still hold the headers and some blocks.
    if (!bytes.empty()) Put("wav_reader", std::string(name) + ".wav", bytes.substr(0, 4096));
  }
  TempDir dir;
  CWavWriter writer;
  std::vector<std::uint8_t> block(500, 128);
  if (writer.Open(dir.File("w.wav"), false, 8, 8000) &&
      writer.WriteBlock8(block.data(), nullptr, 500) && writer.Close()) {
    Put("wav_reader", "own_writer_u8.wav", ReadFileBytes(dir.File("w.wav")));
  }
  const auto pcm = MakePcm(2, 8000, 300, Signal::kNoise);
  if (WriteTestWav16(dir.File("s.wav"), 2, 8000, pcm)) {
    Put("wav_reader", "s16_stereo.wav", ReadFileBytes(dir.File("s.wav")));
  }
}

void TagAndShortcutSeeds() {
  Id3v1Record record;
  BuildId3v1(record, "Title", "Artist", "Album", "1999", "Comment", 17, true, 5);
  Put("id3v1", "track.bin", std::string(record.bytes.begin(), record.bytes.end()));
  BuildId3v1(record, "Caf\xC3\xA9", "", "", "", "A comment of thirty characters", 200, false, 0);
  Put("id3v1", "latin1.bin", std::string(record.bytes.begin(), record.bytes.end()));
  Put("shortcut", "relative.lnk", MakeShortcutBytes("..\\Music\\song.mp3", ""));
  Put("shortcut", "local.lnk", MakeShortcutBytes("", "C:\\Music\\song.ogg"));
  Put("shortcut", "both.lnk", MakeShortcutBytes("song.wav", "C:\\Music\\song.wav"));
}

// Tags of every source form: ID3v2.3 and 2.4 with a small picture, a
// hand-made 2.2 tag, RIFF INFO and "id3 " chunks, Vorbis comments.
void RichTagSeeds() {
  const std::map<std::string, std::string> frames = {
      {"TIT2", "Title"}, {"TPE1", "Art\xC3\xADst"}, {"TRCK", "3/12"}, {"TCON", "(17)"},
      {"TPE2", "Album Artist"}, {"COMM", "Note"}};
  const std::vector<TagPicture> pictures = {MakePicture(64, kFrontCover, 'p')};
  Put("id3v2_tag", "v23.mp3", RenderId3v2(3, frames, pictures));
  Put("id3v2_tag", "v24.mp3", RenderId3v2(4, frames, pictures));
  Put("id3v2_tag", "v22.mp3",
      std::string("ID3\2\0\0\0\0\0\x14TT2\0\0\x06\0TitleTP1\0\0\x02\0A", 30));
  std::string info = "INFO";
  info += Chunk("INAM", std::string("Title\0", 6));
  info += Chunk("IART", std::string("Caf\xE9\0", 5));
  info += Chunk("ITRK", std::string("3\0", 2));
  const std::string fmt = Chunk("fmt ", std::string("\1\0\1\0\x40\x1F\0\0\x80\x3E\0\0\2\0\x10\0", 16));
  const std::string data = Chunk("data", std::string(8, '\0'));
  Put("wav_tag", "info.wav", Riff(fmt + data + Chunk("LIST", info)));
  Put("wav_tag", "id3.wav", Riff(fmt + data + Chunk("id3 ", RenderId3v2(3, frames, pictures))));
  std::string block = "TITLE=Title\nARTIST=Artist\nTRACKNUMBER=3/12\nALBUMARTIST=Someone\n";
  TagPicture picture = MakePicture(48, kFrontCover, 'v');
  Put("vorbis_comment", "comments.txt",
      block + "METADATA_BLOCK_PICTURE=" + EncodeBase64(BuildPictureBlock(picture)));
}

// Short files of every container the FFmpeg-backed reader admits that
// FFmpeg can write, each after the byte that picks its name's extension
// (the fuzz target's index into its list).
void FfmpegSeeds() {
  struct Spec {
    const char* name;
    int extension;
    const char* muxer;
    const char* codec;
    int bits;
    int channels;
    bool tagged;
  };
  const Spec specs[] = {
      {"aac.m4a", 0, "ipod", "aac", 16, 2, true},
      {"alac24.m4a", 0, "ipod", "alac", 24, 2, false},
      {"aac51.mp4", 2, "mp4", "aac", 16, 6, false},
      {"raw.aac", 3, "adts", "aac", 16, 1, false},
      {"pcm16.aiff", 5, "aiff", "pcm_s16be", 16, 2, true},
      {"alac.caf", 7, "caf", "alac", 16, 2, false},
      {"wmav2.wma", 8, "asf", "wmav2", 16, 2, true},
      {"pack24.wv", 11, "wv", "wavpack", 24, 2, true},
      {"flac.mka", 12, "matroska", "flac", 16, 2, true},
      {"ac3.ac3", 14, "ac3", "ac3", 16, 2, false},
      {"tta.tta", 16, "tta", "tta", 16, 1, false},
      {"pcm.w64", 17, "w64", "pcm_s16le", 16, 2, false},
      {"pcm.au", 18, "au", "pcm_s16be", 16, 1, false},
  };
  TempDir dir;
  for (const Spec& s : specs) {
    AvTestSpec spec;
    spec.muxer = s.muxer;
    spec.codec = s.codec;
    spec.bits = s.bits;
    spec.channels = s.channels;
    spec.rate = std::string(s.codec) == "ac3" ? 32000 : 22050;  // AC-3 has no lower rate
    spec.frames = 3000;
    if (s.tagged) {
      spec.metadata = {{"title", "Seed"}, {"artist", "Tarnwick"}, {"track", "3/12"}};
      spec.cover = std::string(s.muxer) == "ipod" || std::string(s.muxer) == "matroska";
    }
    const std::string path = dir.File(s.name);
    if (WriteAvTestFile(path, spec))
      Put("ffmpeg_reader", s.name, std::string(1, static_cast<char>(s.extension)) + ReadFileBytes(path));
  }
  // Files the reader refuses before any demuxer reads them.
  Put("ffmpeg_reader", "playlist.m4a",
      std::string(1, '\0') + "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n/etc/passwd\n#EXT-X-ENDLIST\n");
  Put("ffmpeg_reader", "concat.mka", std::string(1, '\x0c') + "ffconcat version 1.0\nfile /etc/passwd\n");
}

}  // namespace

// Small FLAC files of each depth and channel count in short frames, one
// with a tag, a picture and a channel mask, one that states neither length
// nor signature, and one made by the program's own writer.
void FlacSeeds() {
  for (const int bits : {8, 16, 24}) {
    for (const int channels : {1, 2, 6}) {
      TestFlacSpec spec;
      spec.bits = bits;
      spec.channels = channels;
      spec.rate = 8000;
      spec.frames = 600;
      spec.blocksize = 192;
      Put("flac_reader", std::to_string(bits) + "bit_" + std::to_string(channels) + "ch.flac",
          MakeTestFlac(spec));
    }
  }
  TestFlacSpec tagged;
  tagged.channels = 4;
  tagged.rate = 11025;
  tagged.frames = 500;
  tagged.blocksize = 256;
  tagged.comments = {"TITLE=Seed", "ARTIST=Tarnwick", "TRACKNUMBER=3/12",
                     "WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x0107"};
  tagged.pictures = {MakePicture(300, kFrontCover, 's')};
  Put("flac_reader", "tagged.flac", MakeTestFlac(tagged));
  TestFlacSpec bare;
  bare.md5 = false;
  bare.frames = 700;
  bare.rate = 8000;
  bare.blocksize = 192;
  std::string bytes = MakeTestFlac(bare);
  if (bytes.size() > 26) {
    bytes[21] = static_cast<char>(bytes[21] & 0xF0);  // no length in STREAMINFO
    for (int i = 22; i < 26; ++i) bytes[i] = 0;
    Put("flac_reader", "no_length.flac", bytes);
  }
  TempDir dir;
  CFlacWriter writer;
  FlacSettings settings;
  settings.rate = 8000;
  settings.expectedSamples = 1000;
  const std::vector<std::int32_t> samples = MakeFlacSamples(2, 8000, 1000, 16);
  std::vector<std::int32_t> left, right;
  for (std::size_t i = 0; i < samples.size(); i += 2) {
    left.push_back(samples[i]);
    right.push_back(samples[i + 1]);
  }
  const std::int32_t* channels[2] = {left.data(), right.data()};
  if (writer.Open(dir.File("w.flac")) && writer.Configure(settings)) {
    writer.SetComments(TagTexts{"Title", "Artist", "", "2024", "Jazz", "", "5"});
    if (writer.Start() && writer.WriteBlock(channels, 1000) && writer.Close())
      Put("flac_reader", "own_writer.flac", ReadFileBytes(dir.File("w.flac")));
  }
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CORPUS-FOLDER WAV-FIXTURES-FOLDER\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  ::mkdir(g_root.c_str(), 0755);
  OggSeeds();
  OpusSeeds();
  Mp3Seeds();
  WavSeeds(argv[2]);
  TagAndShortcutSeeds();
  RichTagSeeds();
  FfmpegSeeds();
  FlacSeeds();
  return 0;
}
