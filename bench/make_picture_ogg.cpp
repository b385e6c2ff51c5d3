// Writes the source of bench/ogg_picture_memory.sh: a 10-second 44.1 kHz
// stereo Ogg Vorbis file (Ogg Opus when FILE ends in ".opus") whose comment
// header holds a title, an artist and a METADATA_BLOCK_PICTURE of the size
// given in MiB (0: no picture).
//   picture_ogg_maker FILE MIB
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/audio_maker.h"
#include "support/opus_maker.h"
#include "tags/tag_set.h"
#include "tags/vorbis_comment_map.h"

int main(int argc, char** argv) {
  using namespace tarnwick;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE MIB\n", argv[0]);
    return 2;
  }
  const std::size_t size = std::strtoul(argv[2], nullptr, 10) << 20;
  test::TestOggSpec spec;
  spec.frames = 10 * 44100;
  spec.comments = {"TITLE=Picture memory", "ARTIST=Bench"};
  if (size > 0) {
    TagPicture picture;
    picture.mime = "image/jpeg";
    picture.description = "cover";
    picture.data.assign(size, 'p');
    spec.comments.push_back("METADATA_BLOCK_PICTURE=" + EncodeBase64(BuildPictureBlock(picture)));
  }
  const std::string path = argv[1];
  bool written;
  if (path.size() > 5 && path.compare(path.size() - 5, 5, ".opus") == 0) {
    test::TestOpusSpec opus;
    opus.rate = spec.rate;
    opus.frames = spec.frames;
    opus.comments = spec.comments;
    written = test::WriteTestOpus(path, opus);
  } else {
    written = test::WriteTestOgg(path, spec);
  }
  if (!written) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
