/*
 * Turns the command line into a CommandLine and builds the usage and help texts that go with it.
 * Parsing has two stages: a left-to-right scan fills the flags and queues --set and the plain
 * options, then the queue is resolved into stored-option pairs once the target is known. Checks on
 * combinations of options come last, so they don't depend on argument order. Format names in the
 * texts and in error messages come from the format registry, the same source that --to is checked
 * against.
 */
#include "cli/command_line.h"

#include "cli/plain_options.h"
#include "engine/format_registry.h"
#include "options/conv_options.h"
#include "platform/text.h"

namespace tarnwick {
namespace {

// The target formats' names, lower case, joined by `separator`; the last
// two by `last` when it is given.
std::string TargetNames(const std::string& separator, const std::string& last = {}) {
  // With targets ogg, mp3 and wav, "|" alone gives "ogg|mp3|wav", while ", " with " or " gives
  // "ogg, mp3 or wav". A single target gets no separator at all.
  const std::vector<const FormatRow*> targets = TargetFormats();
  std::string names;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (i > 0) names += (i + 1 == targets.size() && !last.empty()) ? last : separator;
    names += AsciiLower(targets[i]->name);
  }
  return names;
}

// A format that is known but has no writer is refused just like an unknown name, so --to accepts
// only what can be written.
std::optional<AudioFormat> TargetNamed(const std::string& name) {
  const FormatRow* row = FormatNamed(name);
  if (!row || !row->makeWriter) return std::nullopt;
  return row->format;
}

// A count of simultaneous conversions: decimal digits only, 0..the most allowed.
bool ParseJobs(const std::string& text, std::int32_t& jobs) {
  // Four digits at most keep the value at 9999 or below, so the multiplication further down cannot
  // overflow before the range is checked.
  if (text.empty() || text.size() > 4) return false;
  jobs = 0;
  for (const char c : text) {
    // Signs and spaces fail here too, so "-1" and "+2" are refused. "12" builds up as 1, then 1 *
    // 10 + 2. On failure `jobs` may hold a partial value, so callers must not use it.
    if (c < '0' || c > '9') return false;
    jobs = jobs * 10 + (c - '0');
  }
  return jobs <= kMaxSimultaneousConversions;
}

}  // namespace

std::string Usage() {
  // The text has no final newline; callers add their own.
  return "usage: tarnwick-cli [--to " + TargetNames("|") +
         "] [OPTION]... [--set NAME=VALUE]...\n"
         "                    [--save] [--store DIR] [--files-from FILE [-0]] PATH...\n"
         "       tarnwick-cli [--store DIR] [OPTION]... --list-options";
}

std::string OptionsSummary() {
  std::string sources;
  for (const FormatRow& f : Formats()) sources += (sources.empty() ? "" : ", ") + std::string(f.title);
  std::string to = "  --to " + TargetNames("|");
  // Help texts start at column 22. "  --to ogg|mp3|wav" is 18 characters and gets 4 spaces; a head
  // of 22 or more would touch its help, so the help moves to the next line, indented by 22.
  to += to.size() < 22 ? std::string(22 - to.size(), ' ') : "\n" + std::string(22, ' ');
  std::string plain;
  for (const PlainOption& option : PlainOptions()) {
    std::string head = "  ";
    head += option.shortName ? std::string(option.shortName) + ", " : std::string();
    head += option.longName;
    if (option.valueName) head += std::string(" ") + option.valueName;
    // Same column rule as for --to; keep both at 22, as the fixed text below is indented by hand
    // to match.
    head += head.size() < 22 ? std::string(22 - head.size(), ' ') : "\n" + std::string(22, ' ');
    std::string help = option.help;
    // Indents the continuation lines of a help text that spans several lines. The search resumes
    // just after the newline it handled, and the inserted spaces hold none, so the loop ends.
    for (std::size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
      help.insert(at + 1, std::string(22, ' '));
    plain += head + help + "\n";
  }
  return "List audio files (" + sources + "), or convert them all to one format.\n"
         "PATHs may be files, folders (scanned with their subfolders) and Windows shortcut\n"
         "(.lnk) files, which are followed to the audio file they point to.\n"
         "\n" +
         to +
         "convert every file to this format; without it the files\n"
         "                      are listed: name, length, bit rate, frequency, channels\n"
         "  --jobs N            convert N files at the same time in this run (0: one per\n"
         "                      core, 1: one after another; stored as SimultaneousConversions)\n"
         "\n"
         "Options for this run, each a stored option (saved by --save like --set);\n"
         "--bitrate, --quality, --rate, --channels and WAV's --bits turn the target's\n"
         "Auto setting off, so its other values come from the stored options too:\n" +
         plain +
         "\n"
         "  --set NAME=VALUE    override one stored option for this run, within the\n"
         "                      values its options page offers (MP3BitRate=192,\n"
         "                      DestOutputFolderOpt=399, ...)\n"
         "  --save              store the --set values as well\n"
         "  --store DIR         keep the options in DIR/Tarnwick.conf instead of\n"
         "                      ~/.config/Velmora/Tarnwick.conf\n"
         "  --list-options      print every stored option, its value and its allowed\n"
         "                      values, and exit\n"
         "  --json              print one JSON object per line instead of the tab lines\n"
         "  --quiet             print only the files that failed\n"
         "  -v, --verbose       also say why each skipped file was skipped\n"
         "  --keep-tree         write each file below the output folder at its folder's\n"
         "                      path below the PATH it was found in\n"
         "  --update            convert only files whose target is missing or older than\n"
         "                      the file (replacing it), and count those up to date\n"
         "  --copy-images       copy cover.jpg, folder.jpg, front.png and the like of each\n"
         "                      source folder to its targets' folder\n"
         "  --files-from FILE   also take the paths in FILE, one a line (- : standard\n"
         "                      input), as from find ... -print\n"
         "  -0                  the paths of --files-from end in NUL bytes (find -print0)\n"
         "  --                  every argument after it is a path\n"
         "  -h, --help          show this help and exit\n"
         "  --version           show the version and exit\n"
         "\n"
         "Exit status: 0 when every file was listed or converted, 1 when a file could\n"
         "not be opened or a conversion failed, was skipped or cancelled, 2 for bad\n"
         "usage or nothing to convert, 130 after Ctrl-C.\n";
}

bool ParseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error) {
  // Starts from defaults, so nothing from an earlier parse survives. After a false return `out`
  // may be partly filled and only `error` is meaningful.
  out = CommandLine();
  // --set and the plain options in the order given; the plain ones are read
  // once --to, which may come later, is known.
  struct Given {
    const PlainOption* plain;  // null: --set
    std::string name, value;
  };
  std::vector<Given> given;
  // Turned off by "--"; from then on even "--save" is taken as a path.
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A lone "-" and an empty argument count as paths, not options.
    if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
      out.paths.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    std::optional<std::string> attached;  // "--bitrate=192k"
    // Only long options are split, and at the first "=". "--set=MP3BitRate=192" therefore leaves
    // "--set" in `arg` and "MP3BitRate=192" attached, with the second "=" intact for --set to
    // split.
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      attached = arg.substr(eq + 1);
      arg.resize(eq);
    }
    // Fetches the current option's value: the attached text if there is one, otherwise the next
    // argument, whatever it looks like, so "--to --save" reads "--save" as the format. It captures
    // `i` by reference, and advancing it keeps the loop from reading the value again as an
    // argument.
    const auto value = [&](std::string& v) {
      if (attached) {
        v = *attached;
        // Clearing it marks the value as used; the check at the end of the loop body rejects any
        // that is left.
        attached.reset();
        return true;
      }
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    // Plain options are looked up before the fixed names below, so a plain option with the same
    // name as one of those would win.
    if (const PlainOption* plain = FindPlainOption(arg)) {
      std::string v;
      // An option without a value name takes none, and its `v` stays empty.
      if (plain->valueName && !value(v)) return false;
      given.push_back({plain, arg, v});
    } else if (arg == "--to") {
      std::string v;
      if (!value(v)) return false;
      // A repeated --to replaces the earlier one; the last valid format counts.
      out.target = TargetNamed(v);
      if (!out.target) {
        error = "--to takes " + TargetNames(", ", " or ") + ", not \"" + v + "\"";
        return false;
      }
    } else if (arg == "--set") {
      std::string v;
      if (!value(v)) return false;
      const auto eq = v.find('=');
      // The name must not be empty, but the value may be: "NAME=" passes. Whether the option
      // exists and accepts the value is not checked here.
      if (eq == std::string::npos || eq == 0) {
        error = "--set takes NAME=VALUE, not \"" + v + "\"";
        return false;
      }
      given.push_back({nullptr, v.substr(0, eq), v.substr(eq + 1)});
    } else if (arg == "--jobs") {
      std::string v;
      if (!value(v)) return false;
      std::int32_t jobs = 0;
      if (!ParseJobs(v, jobs)) {
        error = "--jobs takes a number from 0 to " + std::to_string(kMaxSimultaneousConversions) +
                ", not \"" + v + "\"";
        return false;
      }
      // Kept apart from `sets`, so --save does not store it; --set SimultaneousConversions=N is
      // the way to do that.
      out.jobs = jobs;
    } else if (arg == "--help" || arg == "-h") {
      out.help = true;
    } else if (arg == "--version") {
      out.version = true;
    } else if (arg == "--save") {
      out.save = true;
    } else if (arg == "--list-options") {
      out.listOptions = true;
    } else if (arg == "--json") {
      out.json = true;
    } else if (arg == "--quiet") {
      out.quiet = true;
    } else if (arg == "--verbose" || arg == "-v") {
      out.verbose = true;
    } else if (arg == "--files-from") {
      std::string v;
      if (!value(v)) return false;
      out.filesFrom = v;
    } else if (arg == "--keep-tree") {
      out.keepTree = true;
    } else if (arg == "--update") {
      out.update = true;
    } else if (arg == "--copy-images") {
      out.copyImages = true;
    } else if (arg == "-0") {
      out.nulSeparated = true;
    } else if (arg == "--store") {
      std::string v;
      if (!value(v)) return false;
      out.storeFolder = v;
    } else {
      error = "unknown option " + arg;
      return false;
    }
    // Catches a value given to an option that never asked for one: "--json=1" ends in "--json
    // takes no value".
    if (attached) {
      error = arg + " takes no value";
      return false;
    }
  }
  // Runs after the whole scan so that "--bitrate 192k --to mp3" resolves against mp3 just as the
  // reverse order does. Keeping the queue's order lets a later --set override an earlier plain
  // option, and the other way round.
  for (const Given& g : given) {
    if (!g.plain) {
      out.sets.emplace_back(g.name, g.value);
    } else if (!g.plain->resolve(g.value, out.target, out.sets, error)) {
      return false;
    }
  }
  // Tested only now because either option may come first.
  if (out.quiet && out.verbose) {
    error = "--quiet and --verbose cannot be given together";
    return false;
  }
  if (out.nulSeparated && !out.filesFrom) {
    error = "-0 goes with --files-from";
    return false;
  }
  // --files-from satisfies this by being given; its contents are not read here, so the list may
  // still turn out empty. Even with --help, an unknown option has already failed above.
  if (out.paths.empty() && !out.filesFrom && !out.help && !out.version && !out.listOptions) {
    error = "no path given";
    return false;
  }
  return true;
}

}  // namespace tarnwick
