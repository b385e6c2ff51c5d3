// The shell completions in res/completions, loaded by bash, zsh and fish:
// they register for tarnwick-cli, offer the registry's target formats after
// --to and every stored option's name after --set, and know every option
// --help names.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/format_registry.h"
#include "options/stored_options.h"
#include "platform/text.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using namespace test;

// Runs the completion scripts in real shells and compares what they offer with the program's own
// tables. A test hands Shell a short shell program and its arguments; the shell loads the script
// found by Script, asks for completions and prints them, labelled in the bash and fish tests. The
// test then turns the output into sets and compares them with the names from the format registry
// and the stored options, so order and repetition do not matter. A format or stored option added
// to the tables but not offered by bash or fish therefore fails here.
std::string Script(const std::string& name) {
  return std::string(TARNWICK_SOURCE_DIR) + "/res/completions/" + name;
}

std::set<std::string> Words(const std::string& text) {
  std::set<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.insert(w);
  return words;
}

// Lower-cased because the completions are expected to offer format names in small letters,
// whatever the registry's spelling.
std::set<std::string> TargetNames() {
  std::set<std::string> names;
  for (const FormatRow* row : TargetFormats()) names.insert(AsciiLower(row->name));
  return names;
}

// The equals sign belongs to the candidate: --set takes Name=value, so completion stops where the
// value begins.
std::set<std::string> StoredNamesWithEquals() {
  std::set<std::string> names;
  for (const StoredOption* o = StoredOptionsBegin(); o != StoredOptionsEnd(); ++o)
    names.insert(std::string(o->name) + "=");
  return names;
}

class CliCompletionTest : public ::testing::Test {
 protected:
  // A shell run with its own configuration folder, so neither the shell
  // nor the program reads or writes the user's.
  ProgramResult Shell(const std::string& shell, const std::vector<std::string>& args) {
    // env takes the assignments first, then the shell to run. args[0] is the shell program and
    // must be present; the rest become its positional arguments.
    std::vector<std::string> all = {"XDG_CONFIG_HOME=" + home.path(), "HOME=" + home.path(),
                                    shell, "-c", args[0]};
    // bash and zsh take $0 first, fish only the arguments ($argv).
    if (shell.find("fish") == std::string::npos) all.push_back(shell);
    all.insert(all.end(), args.begin() + 1, args.end());
    return RunProgram("/usr/bin/env", all, home.path());
  }
  TempDir home;
};

TEST_F(CliCompletionTest, BashCompletesFormatsStoredNamesAndOptions) {
  // Imitates what bash does on a Tab press: COMP_WORDS holds the words typed, COMP_CWORD the index
  // of the one being completed, and the function leaves its candidates in COMPREPLY. $1 is the
  // script and $2 the built program.
  const std::string complete =
      "source \"$1\"; complete -p tarnwick-cli; "
      "COMP_WORDS=(\"$2\" --to ''); COMP_CWORD=2; _tarnwick_cli; echo \"to:${COMPREPLY[*]}\"; "
      "COMP_WORDS=(\"$2\" --set ''); COMP_CWORD=2; _tarnwick_cli; echo \"set:${COMPREPLY[*]}\"; "
      "COMP_WORDS=(\"$2\" -); COMP_CWORD=1; _tarnwick_cli; echo \"options:${COMPREPLY[*]}\"";
  const ProgramResult r =
      Shell("/bin/bash", {complete, Script("tarnwick-cli.bash"), TARNWICK_CLI});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream lines(r.out);
  std::string registered, to, set, options;
  std::getline(lines, registered);
  std::getline(lines, to);
  std::getline(lines, set);
  std::getline(lines, options);
  EXPECT_EQ(registered, "complete -o filenames -F _tarnwick_cli tarnwick-cli");
  // substr(3) drops the label "to:"; the 4 and 8 further down do the same for "set:" and
  // "options:".
  EXPECT_EQ(Words(to.substr(3)), TargetNames()) << to;
  EXPECT_EQ(Words(set.substr(4)), StoredNamesWithEquals()) << set;

  // Every option --help names: "  -b, --bitrate RATE  bit rate ...".
  const ProgramResult help = RunProgram(TARNWICK_CLI, {"--help"});
  const std::set<std::string> offered = Words(options.substr(8));
  // For "  -b, --bitrate RATE" group 1 is "-b" and group 3 is "--bitrate". A line with only a long
  // option puts that in group 1 and leaves group 3 unmatched.
  const std::regex head("^  (-[^ ,]+)(, (--[^ ]+))?");
  std::istringstream helpLines(help.out);
  std::size_t checked = 0;
  for (std::string line; std::getline(helpLines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, head)) continue;
    EXPECT_TRUE(offered.count(m[1])) << m[1];
    if (m[3].matched) {
      EXPECT_TRUE(offered.count(m[3])) << m[3];
    }
    ++checked;
  }
  // Guards against a help layout the pattern no longer matches, when the loop would check nothing
  // and still pass.
  EXPECT_GT(checked, 20u);
}

TEST_F(CliCompletionTest, ZshRegistersTheFunction) {
  const std::string folder = std::string(TARNWICK_SOURCE_DIR) + "/res/completions";
  // The folder must be in fpath before compinit scans it. -u keeps compinit from stopping to ask
  // about folder ownership, and -d puts its dump file into the temporary home. _comps maps a
  // command to its completion function.
  const ProgramResult r =
      Shell("/usr/bin/zsh", {"fpath=(\"$1\" $fpath); autoload -U compinit; compinit -u -d "
                             "\"$HOME/zcompdump\"; print -r -- \"$_comps[tarnwick-cli]\"",
                             folder});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "_tarnwick-cli\n") << r.err;
}

TEST_F(CliCompletionTest, FishCompletesFormatsAndStoredNames) {
  // The built program's folder goes to the front of PATH, so that the name tarnwick-cli finds this
  // build.
  const std::string bin = std::filesystem::path(TARNWICK_CLI).parent_path().string();
  // complete -C prints each candidate with an optional description after a tab, so the split keeps
  // the first field. Options are asked for twice, after one dash and after two, and both answers
  // are merged.
  const ProgramResult r = Shell(
      "/usr/bin/fish",
      {"set PATH $argv[2] $PATH; source $argv[1]; "
       "for c in (complete -C'tarnwick-cli --to '); echo to:(string split -- \\t $c)[1]; end; "
       "for c in (complete -C'tarnwick-cli --set '); echo set:(string split -- \\t $c)[1]; end; "
       "for c in (complete -C'tarnwick-cli --json -') (complete -C'tarnwick-cli --json --'); "
       "echo opt:(string split -- \\t $c)[1]; end",
       Script("tarnwick-cli.fish"), bin});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::set<std::string> to, set, options;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    if (line.rfind("to:", 0) == 0) to.insert(line.substr(3));
    if (line.rfind("set:", 0) == 0) set.insert(line.substr(4));
    if (line.rfind("opt:", 0) == 0) options.insert(line.substr(4));
  }
  EXPECT_EQ(to, TargetNames()) << r.out;
  EXPECT_EQ(set, StoredNamesWithEquals()) << r.out;
  // A sample of long options and one short one, not the full list that the bash test takes from
  // --help.
  for (const char* option : {"--output-dir", "--bitrate", "--files-from", "--list-options", "-0"})
    EXPECT_TRUE(options.count(option)) << option << "\n" << r.out;
}

}  // namespace
}  // namespace tarnwick
