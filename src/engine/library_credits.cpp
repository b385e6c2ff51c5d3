/*
 * Gathers the credits of the libraries the program is linked with. LibraryCredits fills the table,
 * taking each version from the library's own call or header where there is one, and passing texts
 * that also carry a name through VersionNumber. FFmpeg's licence depends on how it was built, so
 * its own statement is shown and FfmpegLicenceFile matches a licence text to it. No state is kept
 * between calls.
 */
#include "engine/library_credits.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}
#include <FLAC/format.h>
#include <lame/lame.h>
#include <liblnk.h>
#include <opus/opus.h>
#include <opus/opusenc.h>
#include <soxr.h>
#include <taglib/taglib.h>
#include <vorbis/codec.h>

namespace tarnwick {
namespace {

constexpr char kBsd3[] = "BSD 3-clause";

// Joined from the header's macros, so this is the version compiled against.
std::string TagLibVersion() {
  return std::to_string(TAGLIB_MAJOR_VERSION) + "." + std::to_string(TAGLIB_MINOR_VERSION) + "." +
         std::to_string(TAGLIB_PATCH_VERSION);
}

}  // namespace

std::string VersionNumber(std::string_view text) {
  // The last space is tried before any dash, so "libopus 1.3.1-rc2" gives "1.3.1-rc2"; without a
  // space, a dash splits the text only after a "lib" prefix.
  const std::size_t space = text.rfind(' ');
  if (space != std::string_view::npos) return std::string(text.substr(space + 1));
  const std::size_t dash = text.find('-');
  if (text.substr(0, 3) == "lib" && dash != std::string_view::npos)
    return std::string(text.substr(dash + 1));
  return std::string(text);
}

std::string FfmpegLicenceFile(std::string_view statement) {
  struct Known {
    std::string_view start;
    const char* file;
  };
  // Only the start is compared, so an "or later" ending matches too. "LGPL" does not start with
  // "GPL", so the order of the entries does not matter.
  for (const Known& k : {Known{"LGPL version 3", "licenses/LGPL-3"},
                         Known{"LGPL version 2.1", "licenses/LGPL-2.1"},
                         Known{"GPL version 3", "licenses/GPL-3"},
                         Known{"GPL version 2", "licenses/GPL-2"}}) {
    if (statement.substr(0, k.start.size()) == k.start) return k.file;
  }
  return {};
}

std::vector<LibraryCredit> LibraryCredits() {
  const std::string ffmpegLicence = avcodec_license();
  return {
      {"FFmpeg (libavformat, libavcodec, libavutil)", av_version_info(), ffmpegLicence,
       FfmpegLicenceFile(ffmpegLicence)},
      {"libFLAC", FLAC__VERSION_STRING, kBsd3, "licenses/libFLAC.txt"},
      {"libopus", VersionNumber(opus_get_version_string()), kBsd3, "licenses/libopus.txt"},
      {"libopusenc", VersionNumber(ope_get_version_string()), kBsd3, "licenses/libopusenc.txt"},
      {"libopusfile", "", kBsd3, "licenses/libopusfile.txt"},
      {"libvorbis (libvorbisenc, libvorbisfile)", VersionNumber(vorbis_version_string()), kBsd3,
       "licenses/libvorbis.txt"},
      {"libogg", "", kBsd3, "licenses/libogg.txt"},
      {"LAME", get_lame_version(), "LGPL version 2 or later", "licenses/LGPL-2"},
      {"TagLib", TagLibVersion(), "LGPL version 2.1", "licenses/LGPL-2.1"},
      {"libsoxr", VersionNumber(soxr_version()), "LGPL version 2.1 or later", "licenses/LGPL-2.1"},
      {"libgsm", "", "its authors' notice (TU Berlin)", "licenses/libgsm.txt"},
      {"liblnk", liblnk_get_version(), "LGPL version 3 or later", "licenses/LGPL-3"},
  };
}

}  // namespace tarnwick
