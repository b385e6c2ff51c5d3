// The libraries the About box names: each with a licence whose text is
// shipped, and the versions and licence files read from what the libraries
// state.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/library_credits.h"

namespace tarnwick {
namespace {

// The licence texts the install takes from the system's common licences;
// the others are committed below res/.
bool Shipped(const std::string& file) {
  const std::string name = file.substr(file.find('/') + 1);
  for (const char* gnu : {"GPL-2", "GPL-3", "LGPL-2", "LGPL-2.1", "LGPL-3"}) {
    if (name == gnu) return std::filesystem::exists("/usr/share/common-licenses/" + name);
  }
  return std::filesystem::exists(std::string(TARNWICK_SOURCE_DIR) + "/res/" + file);
}

TEST(LibraryCreditsTest, EveryLibraryHasALicenceWhoseTextIsShipped) {
  const std::vector<LibraryCredit> credits = LibraryCredits();
  ASSERT_GE(credits.size(), 12u);
  for (const LibraryCredit& c : credits) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.licence.empty());
    EXPECT_EQ(c.licenceFile.rfind("licenses/", 0), 0u) << c.licenceFile;
    EXPECT_TRUE(Shipped(c.licenceFile)) << c.licenceFile;
  }
}

TEST(LibraryCreditsTest, VersionsAndLicenceFilesFromTheLibrariesTexts) {
  struct Case {
    const char* text;
    const char* version;
  };
  for (const Case c : {Case{"libopus 1.3.1", "1.3.1"}, Case{"Xiph.Org libVorbis 1.3.7", "1.3.7"},
                       Case{"libsoxr-0.1.3", "0.1.3"}, Case{"5.1.9-0+deb12u1", "5.1.9-0+deb12u1"},
                       Case{"3.100", "3.100"}})
    EXPECT_EQ(VersionNumber(c.text), c.version) << c.text;
  struct Licence {
    const char* statement;
    const char* file;
  };
  for (const Licence l : {Licence{"GPL version 2 or later", "licenses/GPL-2"},
                          Licence{"GPL version 3 or later", "licenses/GPL-3"},
                          Licence{"LGPL version 2.1 or later", "licenses/LGPL-2.1"},
                          Licence{"LGPL version 3 or later", "licenses/LGPL-3"},
                          Licence{"nonfree and unredistributable", ""}})
    EXPECT_EQ(FfmpegLicenceFile(l.statement), l.file) << l.statement;
}

}  // namespace
}  // namespace tarnwick
