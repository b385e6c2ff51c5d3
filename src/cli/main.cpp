// tarnwick-cli: the command-line front end of the converter. Without --to it
// lists the admitted files' row texts; with --to it converts them all.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_host.h"
#include "cli/command_line.h"
#include "cli/tab_field.h"
#include "engine/batch_converter.h"
#include "engine/file_collector.h"
#include "engine/pipelines.h"
#include "engine/source_list.h"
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
void ExpandArgument(const std::string& arg, std::vector<std::string>& paths) {
  if (IsFolder(arg)) {
    CollectFiles(paths, arg);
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
  if (cmd.target || cmd.save || !cmd.sets.empty()) {
    RegistryStore store = cmd.storeFolder ? RegistryStore(*cmd.storeFolder) : RegistryStore();
    if (!PrepareOptions(cmd, store, options, status)) return status;
  }
  if (cmd.jobs) options.SimultaneousConversions = *cmd.jobs;  // this run only, never saved

  CliWindowHost::CatchInterrupt();
  CliWindowHost host(stderr, ::isatty(STDERR_FILENO) == 1);
  std::vector<std::string> paths;
  for (const auto& arg : cmd.paths) ExpandArgument(arg, paths);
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
  ConvertBatch(list.Entries(), rows, *cmd.target, options, host);
  host.EndProgressLine();

  bool allWritten = true;
  for (std::size_t row = 0; row < list.Count(); ++row) {
    const std::string statusText = row < host.m_status.size() ? host.m_status[row] : "";
    const std::string name = TabField(list.Texts(row).name);
    std::printf("%s\t%s\n", name.c_str(), TabField(statusText).c_str());
    std::fflush(stdout);
    const std::string reason = row < host.m_reasons.size() ? host.m_reasons[row] : "";
    if (!reason.empty()) std::fprintf(stderr, "%s: %s\n", name.c_str(), TabField(reason).c_str());
    if (list.Entry(row).m_targetPath.empty()) allWritten = false;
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
