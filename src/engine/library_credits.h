// The libraries the program is built on, as the About box names them: each
// with the version it states at run time, its licence, and the file below
// the program's documentation folder (share/doc/tarnwick) that holds the
// licence's text. The desktop program adds its toolkit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

struct LibraryCredit {
  std::string name;         // "libFLAC"
  std::string version;      // "1.4.2"; empty where the library states none
  std::string licence;      // "BSD 3-clause"
  std::string licenceFile;  // "licenses/libFLAC.txt"
};

std::vector<LibraryCredit> LibraryCredits();

// The file of the licence text that FFmpeg's libraries state they are under
// ("GPL version 2 or later" gives "licenses/GPL-2"); empty for a licence
// without one.
std::string FfmpegLicenceFile(std::string_view statement);

// The version in a library's own version text: "libopus 1.3.1" and
// "libsoxr-0.1.3" give "1.3.1" and "0.1.3"; a bare number stays as it is.
std::string VersionNumber(std::string_view text);

}  // namespace tarnwick
