// tarnwick-cli: the command-line front end of the converter. Without --to it
// lists the admitted files' row texts; with --to it converts them all.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_host.h"
#include "cli/command_line.h"
#include "cli/cover_images.h"
#include "cli/json_line.h"
#include "cli/kept_tree.h"
#include "cli/row_outcome.h"
#include "cli/tab_field.h"
#include "cli/update_rows.h"
#include "engine/batch_converter.h"
#include "engine/file_collector.h"
#include "engine/format_registry.h"
#include "engine/pipelines.h"
#include "engine/source_list.h"
#include "engine/target_tagger.h"
#include "options/options_store.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "platform/shortcut.h"
#include "platform/text.h"

namespace tarnwick {
namespace {

constexpr int kExitInterrupted = 130;

int UsageError(const std::string& message) {
  if (!message.empty()) std::fprintf(stderr, "tarnwick-cli: %s\n", message.c_str());
  std::fprintf(stderr, "%s\n", Usage().c_str());
  return 2;
}

// The paths a command-line argument stands for: a folder is scanned as Add
// Folder scans it, a shortcut is followed to its audio file; anything else
// is probed as given, so a file that cannot be used is named in the summary.
void ExpandArgument(const std::string& arg, std::vector<std::string>& paths, KeptTree& tree) {
  if (IsFolder(arg)) {
    std::vector<std::string> found;
    CollectFiles(found, arg);
    tree.AddFolder(arg, found);
    paths.insert(paths.end(), found.begin(), found.end());
    return;
  }
  if (EqualsIgnoreAsciiCase(FileExtension(arg), ".lnk")) {
    std::vector<std::string> targets;
    CollectDroppedItems(targets, {arg});
    if (!targets.empty()) {
      paths.insert(paths.end(), targets.begin(), targets.end());
      return;
    }
  }
  paths.push_back(arg);
}

// Appends the paths of a --files-from list: one a line, or each ended by a
// NUL byte; empty entries are passed over. "-" reads standard input.
bool ReadPathList(const std::string& file, bool nulSeparated, std::vector<std::string>& paths) {
  std::FILE* in = file == "-" ? stdin : std::fopen(file.c_str(), "rb");
  if (!in) return false;
  const int end = nulSeparated ? '\0' : '\n';
  std::string path;
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c != end) {
      path += static_cast<char>(c);
    } else if (!path.empty()) {
      paths.push_back(std::move(path));
      path.clear();
    }
  }
  if (!path.empty()) paths.push_back(path);
  const bool read = !std::ferror(in);
  if (in != stdin) std::fclose(in);
  return read;
}

// Prints what reading the options store found, the first kMaxNotes lines
// of it.
void PrintNotes(const std::vector<std::string>& notes) {
  constexpr std::size_t kMaxNotes = 20;
  for (std::size_t i = 0; i < notes.size() && i < kMaxNotes; ++i) {
    std::fprintf(stderr, "tarnwick-cli: %s\n", notes[i].c_str());
  }
  if (notes.size() > kMaxNotes) {
    std::fprintf(stderr, "tarnwick-cli: ... and %zu more lines of the options store like these\n",
                 notes.size() - kMaxNotes);
  }
}

// Loads the stored options, applies --set and saves with --save; false after
// a usage error. A save that fails is reported and sets `status` to 1.
bool PrepareOptions(const CommandLine& cmd, RegistryStore& store, ConvOptions& options,
                    int& status) {
  std::vector<std::string> notes;
  LoadOptions(options, store, &notes);
  PrintNotes(notes);
  for (const auto& [name, value] : cmd.sets) {
    std::string error;
    if (!SetOptionByName(options, name, value, &error)) {
      status = UsageError(error);
      return false;
    }
  }
  if (cmd.save) {
    std::vector<std::string> saveNotes;
    const StoreStatus saved = SaveOptions(options, store, SAVE_OPTIONS, &saveNotes);
    PrintNotes(saveNotes);
    if (!saved) {
      std::fprintf(stderr, "tarnwick-cli: the options could not be saved: %s\n",
                   saved.reason.c_str());
      status = 1;
    }
  }
  return true;
}

// Copies the folder pictures of each source folder to every folder its
// targets went to; a picture that could not be copied is said on standard
// error.
void CopyImages(SourceList& list) {
  std::set<std::pair<std::string, std::string>> done;
  for (const SourceEntry* entry : list.Entries()) {
    if (entry->m_targetPath.empty()) continue;
    const auto folderOf = [](const std::string& path) {
      const auto slash = path.rfind('/');
      return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    };
    const auto pair = std::make_pair(folderOf(entry->m_path), folderOf(entry->m_targetPath));
    if (!done.insert(pair).second) continue;
    std::vector<std::string> copied, failures;
    CopyFolderImages(pair.first, pair.second, copied, failures);
    for (const std::string& failure : failures)
      std::fprintf(stderr, "tarnwick-cli: a picture was not copied: %s\n", failure.c_str());
  }
}

// Converts the rows folder by folder, each into the same folder below the
// output folder as below its PATH argument.
void ConvertKeepingTree(SourceList& list, const KeptTree& tree, AudioFormat target,
                        const ConvOptions& options, CliWindowHost& host, bool update) {
  std::vector<std::string> order;
  std::map<std::string, std::pair<std::vector<SourceEntry*>, std::vector<int>>> groups;
  const std::vector<SourceEntry*> entries = list.Entries();
  for (std::size_t row = 0; row < entries.size(); ++row) {
    const std::string folder = tree.RelativeFolder(entries[row]->m_path);
    auto& group = groups[folder];
    if (group.first.empty()) order.push_back(folder);
    group.first.push_back(entries[row]);
    group.second.push_back(static_cast<int>(row));
  }
  for (const std::string& folder : order) {
    if (CliWindowHost::Interrupted()) break;
    ConvOptions below = options;
    below.CreateDirs = 0;
    if (!folder.empty()) {
      if (!below.DestSpecifiedFolder.empty() && below.DestSpecifiedFolder.back() != '/')
        below.DestSpecifiedFolder += '/';
      below.DestSpecifiedFolder += folder;
    }
    ConvertRows(groups[folder].first, groups[folder].second, target, below, host, update);
  }
}

// The source's tag as a JSON object: each field's Vorbis name with the list
// of its values.
std::string TagsJson(const SourceEntry& entry) {
  std::string json = "{";
  if (const std::optional<TagSet> tags = ReadSourceTagSet(entry.m_path, entry.m_format)) {
    for (const TagSet::Field& field : tags->Fields()) {
      if (json.size() > 1) json += ",";
      json += JsonString(field.key) + ":[";
      for (std::size_t i = 0; i < field.values.size(); ++i)
        json += (i ? "," : "") + JsonString(field.values[i]);
      json += "]";
    }
  }
  return json + "}";
}

// A listed file's facts as one JSON line.
std::string ListingJson(const SourceEntry& entry) {
  const FormatRow* format = FormatOfPath(entry.m_path);
  const std::uint32_t channels =
      entry.m_format == FMT_MP3 ? (entry.m_channelInfo == 3 ? 1 : 2) : entry.m_channelInfo;
  const double seconds =
      entry.m_sampleRate ? static_cast<double>(entry.m_totalSamples) / entry.m_sampleRate : 0;
  return JsonLine()
      .Text("path", entry.m_path)
      .Text("format", format ? AsciiLower(format->name) : std::string())
      .Number("samples", static_cast<std::int64_t>(entry.m_totalSamples))
      .Real("seconds", seconds)
      .Number("rate", entry.m_sampleRate)
      .Number("channels", channels)
      .Number("bitrate", entry.m_bitRate)
      .Raw("tags", TagsJson(entry))
      .Finish();
}

// One line per stored option: its name, its value for this run and the
// values it takes, with a tab between them.
void PrintStoredOptions(const ConvOptions& options) {
  for (const StoredOption* o = StoredOptionsBegin(); o != StoredOptionsEnd(); ++o) {
    std::string takes;
    switch (o->kind) {
      case StoredKind::Number: takes = o->allowed.Describe(); break;
      case StoredKind::Text: takes = "a text"; break;
      case StoredKind::Tag: takes = "a tag record, set in the desktop program"; break;
    }
    std::printf("%s\t%s\t%s\n", o->name, TabField(StoredValueText(*o, options)).c_str(),
                takes.c_str());
  }
}

int Run(int argc, char** argv) {
  CommandLine cmd;
  std::string error;
  if (!ParseCommandLine(argc, argv, cmd, error)) return UsageError(error);
  if (cmd.help) {
    std::printf("%s\n\n%s", Usage().c_str(), OptionsSummary().c_str());
    return 0;
  }
  if (cmd.version) {
    std::printf("tarnwick-cli %s\n", TARNWICK_VERSION);
    return 0;
  }

  int status = 0;
  ConvOptions options;
  if (cmd.target || cmd.save || !cmd.sets.empty() || cmd.listOptions) {
    RegistryStore store = cmd.storeFolder ? RegistryStore(*cmd.storeFolder) : RegistryStore();
    if (!PrepareOptions(cmd, store, options, status)) return status;
  }
  if (cmd.jobs) options.SimultaneousConversions = *cmd.jobs;  // this run only, never saved
  if (cmd.listOptions) {
    PrintStoredOptions(options);
    return status;
  }
  if (cmd.keepTree && cmd.target && options.DestOutputFolderOpt != DEST_SPECIFIED_FOLDER)
    return UsageError("--keep-tree needs an output folder (-o DIR)");

  CliWindowHost::CatchInterrupt();
  CliWindowHost host(stderr, ::isatty(STDERR_FILENO) == 1);
  std::vector<std::string> arguments = cmd.paths;
  if (cmd.filesFrom && !ReadPathList(*cmd.filesFrom, cmd.nulSeparated, arguments)) {
    std::fprintf(stderr, "tarnwick-cli: cannot read %s\n", cmd.filesFrom->c_str());
    return 2;
  }
  std::vector<std::string> paths;
  KeptTree tree;
  for (const auto& arg : arguments) ExpandArgument(arg, paths, tree);
  SourceList list;
  const std::vector<std::string> failed = list.AddFileList(paths, host);
  for (const auto& path : failed) {
    const std::string reason = list.Reason(path);
    if (!reason.empty()) {
      std::fprintf(stderr, "%s: %s\n", TabField(FileNamePart(path)).c_str(),
                   TabField(reason).c_str());
    }
  }
  const bool anyFailed = !failed.empty();
  if (CliWindowHost::Interrupted()) return kExitInterrupted;

  if (!cmd.target) {
    for (std::size_t row = 0; row < list.Count(); ++row) {
      if (cmd.json) {
        std::printf("%s\n", ListingJson(list.Entry(row)).c_str());
        continue;
      }
      const RowTexts& t = list.Texts(row);
      std::printf("%s\t%s\t%s\t%s\t%s\n", TabField(t.name).c_str(), t.length.c_str(),
                  t.bitRate.c_str(), t.frequency.c_str(), t.channels.c_str());
    }
    return anyFailed ? 1 : status;
  }

  if (list.Count() == 0) {
    std::fprintf(stderr, "tarnwick-cli: no file to convert\n");
    return 2;
  }
  std::vector<int> rows;
  for (std::size_t row = 0; row < list.Count(); ++row) rows.push_back(static_cast<int>(row));
  const auto began = std::chrono::steady_clock::now();
  if (cmd.keepTree) {
    ConvertKeepingTree(list, tree, *cmd.target, options, host, cmd.update);
  } else {
    ConvertRows(list.Entries(), rows, *cmd.target, options, host, cmd.update);
  }
  host.EndProgressLine();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  if (cmd.copyImages) CopyImages(list);

  bool allWritten = true;
  int counts[5] = {};
  for (std::size_t row = 0; row < list.Count(); ++row) {
    const SourceEntry& entry = list.Entry(row);
    const std::string statusText = row < host.m_status.size() ? host.m_status[row] : "";
    const std::string reason = row < host.m_reasons.size() ? host.m_reasons[row] : "";
    const RowOutcome outcome =
        OutcomeOf(statusText, !entry.m_targetPath.empty(), CliWindowHost::Interrupted());
    ++counts[static_cast<int>(outcome)];
    if (outcome != RowOutcome::Converted && outcome != RowOutcome::UpToDate) allWritten = false;
    if (cmd.quiet && outcome != RowOutcome::Failed) continue;
    const std::string name = TabField(list.Texts(row).name);
    if (cmd.json) {
      JsonLine line;
      line.Text("source", entry.m_path)
          .Text("target", entry.m_targetPath)
          .Text("status", OutcomeName(outcome))
          .Text("text", statusText);
      if (!reason.empty()) line.Text("reason", reason);
      std::printf("%s\n", line.Real("seconds", host.RowSeconds(row)).Finish().c_str());
    } else {
      std::printf("%s\t%s\n", name.c_str(), TabField(statusText).c_str());
    }
    std::fflush(stdout);
    if (!reason.empty()) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), TabField(reason).c_str());
    } else if (cmd.verbose && outcome == RowOutcome::Skipped) {
      std::fprintf(stderr, "%s: skipped: %s\n", name.c_str(), TabField(statusText).c_str());
    }
  }
  // The last line: on a terminal, or asked for with -v or --update.
  if (cmd.verbose || (!cmd.quiet && (host.DrawsProgress() || cmd.update))) {
    std::string summary = std::to_string(counts[static_cast<int>(RowOutcome::Converted)]) +
                          " converted, " +
                          std::to_string(counts[static_cast<int>(RowOutcome::Skipped)]) +
                          " skipped, " +
                          std::to_string(counts[static_cast<int>(RowOutcome::UpToDate)]) +
                          " up to date, " +
                          std::to_string(counts[static_cast<int>(RowOutcome::Failed)]) + " failed";
    if (const int cancelled = counts[static_cast<int>(RowOutcome::Cancelled)])
      summary += ", " + std::to_string(cancelled) + " cancelled";
    char time[32];
    std::snprintf(time, sizeof time, " in %.1f s", seconds);
    std::fprintf(stderr, "tarnwick-cli: %s%s\n", summary.c_str(), time);
  }
  if (CliWindowHost::Interrupted()) return kExitInterrupted;
  return allWritten ? status : 1;
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
  tarnwick::IgnoreFileSizeSignal();
  return tarnwick::Run(argc, argv);
}
