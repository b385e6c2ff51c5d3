// The texts shipped beside the programs (manual pages, the help book) say
// what the program does: the formats of the registry, every stored option,
// the sample rates the options take.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/format_registry.h"
#include "options/allowed_values.h"
#include "options/stored_options.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

// A shipped file with its line breaks and runs of blanks as single spaces,
// so a sentence is found wherever its lines break.
std::string Shipped(const std::string& relative) {
  const std::string bytes = test::ReadFileBytes(std::string(TARNWICK_SOURCE_DIR) + "/" + relative);
  EXPECT_FALSE(bytes.empty()) << relative;
  std::string flat;
  for (const char c : bytes) {
    const bool blank = c == '\n' || c == ' ' || c == '\t';
    if (blank && !flat.empty() && flat.back() == ' ') continue;
    flat += blank ? ' ' : c;
  }
  return flat;
}

// "6000, 8000 or 11025".
template <typename List>
std::string Alternatives(const List& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += i + 1 == values.size() ? " or " : ", ";
    text += std::to_string(values[i]);
  }
  return text;
}

TEST(ShippedTextsTest, ManualPagesAndTheHelpNameTheRegistrysFormats) {
  const std::string targets = TitleList(TargetFormats());
  for (const char* file : {"res/man/tarnwick-cli.1", "res/man/tarnwick.1", "res/help/index.html"}) {
    EXPECT_NE(Shipped(file).find("The target formats are " + targets), std::string::npos)
        << file << " does not name the targets " << targets;
  }
  const std::string front = Shipped("res/help/index.html");
  EXPECT_NE(front.find("reads those and " + TitleList(ReadOnlyFormats()) + " files."),
            std::string::npos)
      << front;
}

TEST(ShippedTextsTest, TheCommandLineManualNamesEveryStoredOption) {
  const std::string page = Shipped("res/man/tarnwick-cli.1");
  for (const StoredOption* o = StoredOptionsBegin(); o != StoredOptionsEnd(); ++o)
    EXPECT_NE(page.find(o->name), std::string::npos) << o->name;
}

TEST(ShippedTextsTest, SampleRateListsAreTheOnesTheOptionsTake) {
  const std::vector<std::int32_t> wav(std::begin(kWavSampleRates), std::end(kWavSampleRates));
  EXPECT_NE(Shipped("res/help/command-line.html").find("Hz: " + Alternatives(wav)),
            std::string::npos);
  // The manual names the rates of the MP3 and Ogg pages, then what WAV adds.
  std::vector<std::int32_t> wavOnly;
  for (const std::int32_t rate : wav) {
    if (std::find(std::begin(kMp3SampleRates), std::end(kMp3SampleRates), rate) ==
        std::end(kMp3SampleRates))
      wavOnly.push_back(rate);
  }
  const std::vector<std::int32_t> mp3(std::begin(kMp3SampleRates), std::end(kMp3SampleRates));
  EXPECT_NE(Shipped("res/man/tarnwick-cli.1")
                .find(Alternatives(mp3) + "; WAV targets also " + Alternatives(wavOnly) + "."),
            std::string::npos);
}

// Every option --help names is in the manual page and the help book's
// command-line page.
TEST(ShippedTextsTest, EveryOptionOfTheHelpIsDocumented) {
  const test::ProgramResult help = test::RunProgram(TARNWICK_CLI, {"--help"});
  ASSERT_EQ(help.exitCode, 0);
  // The options are the lines' heads: "  -b, --bitrate RATE  bit rate ...".
  std::set<std::string> options;
  const std::regex head("^  (-[^ ,]+)(, (--[^ ]+))?");
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, head)) continue;
    options.insert(m[1]);
    if (m[3].matched) options.insert(m[3]);
  }
  EXPECT_GT(options.count("--list-options"), 0u);
  const std::string page = Shipped("res/man/tarnwick-cli.1");
  const std::string book = Shipped("res/help/command-line.html");
  for (const std::string& name : options) {
    std::string roff;
    for (const char c : name) roff += c == '-' ? "\\-" : std::string(1, c);
    EXPECT_NE(page.find(roff), std::string::npos) << name;
    EXPECT_NE(book.find("<code>" + name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace tarnwick
