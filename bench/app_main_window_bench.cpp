// The main window against tarnwick-cli on the same work, on the offscreen
// platform:
// - adding a 10,000-file folder tree (a drop's path) against the command
//   line's listing of the same tree (wall and CPU time, medians of
//   alternating rounds; the tree of listing_bench, a quarter of it other
//   files);
// - sorting 10,000 rows by each column (the header click's work);
// - converting Ogg files to WAV and to Ogg through Convert All against the
//   plain host in-process and `tarnwick-cli --to` with the same stored
//   options (CPU time of the process, or of the child; medians of
//   alternating rounds): one 3-minute file, and six files two at a time.
// Prints one line per figure; run
//   build/app_main_window_bench [adding|converting] [ROUNDS]   (7 rounds by default)
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>

#include "app/app_style.h"
#include "app/desktop_opener.h"
#include "app/file_list_model.h"
#include "app/main_dlg.h"
#include "app/sort_list_ctrl.h"
#include "engine/batch_converter.h"
#include "engine/plain_window.h"
#include "options/options_store.h"
#include "support/audio_maker.h"
#include "support/listing_tree.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using namespace tarnwick;
using namespace tarnwick::test;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double CpuSeconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  auto s = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

class NoOpener : public app::IDesktopOpener {
 public:
  bool OpenUrl(const QUrl&) override { return true; }
  bool ShowInFileManager(const QUrl&) override { return true; }
};

double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void AddingAndSorting(const std::string& storeFolder, int rounds) {
  const int kFiles = 10000;
  const std::string root = ListingTree(kFiles);
  RunProgram(TARNWICK_CLI, {"--store", storeFolder, root});  // warm the file cache

  RegistryStore store(storeFolder);
  app::CMainDlg dlg(store);
  dlg.show();
  QCoreApplication::processEvents();
  // Wall and CPU time of one way of adding the tree, in turn each round.
  struct Times {
    std::vector<double> wall, cpu;
  } window, plain, cli;
  int exitCode = -1;
  for (int i = 0; i < rounds; ++i) {
    {
      if (dlg.RowCount() > 0) dlg.OnRemoveAll();
      const double cpu = CpuSeconds(RUSAGE_SELF);
      const auto start = Clock::now();
      dlg.AddDroppedPaths({QString::fromStdString(root)});
      window.wall.push_back(Seconds(start));
      window.cpu.push_back(CpuSeconds(RUSAGE_SELF) - cpu);
    }
    {
      // The same adding in this process through the plain host.
      SourceList list;
      PlainWindowHost host;
      const double cpu = CpuSeconds(RUSAGE_SELF);
      const auto start = Clock::now();
      list.AddDroppedItems({root}, host);
      plain.wall.push_back(Seconds(start));
      plain.cpu.push_back(CpuSeconds(RUSAGE_SELF) - cpu);
    }
    {
      const double cpu = CpuSeconds(RUSAGE_CHILDREN);
      const auto start = Clock::now();
      exitCode = RunProgram(TARNWICK_CLI, {"--store", storeFolder, root}).exitCode;
      cli.wall.push_back(Seconds(start));
      cli.cpu.push_back(CpuSeconds(RUSAGE_CHILDREN) - cpu);
    }
  }
  const double wallWindow = Median(window.wall), wallCli = Median(cli.wall);
  const double cpuWindow = Median(window.cpu), cpuCli = Median(cli.cpu);
  std::printf("adding a %d-file tree (%d rows), %d rounds, medians: wall window %.3f s, plain host "
              "in-process %.3f s, tarnwick-cli listing %.3f s, window/cli %.2f; CPU window "
              "%.3f s, plain %.3f s, tarnwick-cli %.3f s, window/cli %.2f (cli exit %d)\n",
              kFiles, dlg.RowCount(), rounds, wallWindow, Median(plain.wall), wallCli,
              wallWindow / wallCli, cpuWindow, Median(plain.cpu), cpuCli, cpuWindow / cpuCli,
              exitCode);
  std::fflush(stdout);

  // Sorting is timed on at least 10,000 rows: further trees top the list up
  // (a quarter of each tree is not audio; each size is a tree of its own).
  for (int extra = 4000; dlg.RowCount() < kFiles && extra < 4004; ++extra)
    dlg.AddDroppedPaths({QString::fromStdString(ListingTree(extra))});
  for (int column = 0; column < app::FileListModel::kColumnCount; ++column) {
    double worst = 0;
    for (int click = 0; click < 2; ++click) {  // ascending, then descending
      const auto start = Clock::now();
      dlg.ListCtrl()->SortByColumn(column);
      worst = std::max(worst, Seconds(start));
    }
    std::printf("sorting %d rows by column %d (%s): %.1f ms at most\n", dlg.RowCount(), column,
                qPrintable(app::FileListModel::Heading(column)), worst * 1000);
  }
}

// CPU time of one run: the whole process (every thread) and the calling
// thread alone (the driver, which is where the window's work happens).
struct Cpu {
  double process = 0;
  double driver = 0;
};

template <typename F>
Cpu MeasureCpu(F run) {
  const double process = CpuSeconds(RUSAGE_SELF), driver = ThreadCpuSeconds();
  run();
  return {CpuSeconds(RUSAGE_SELF) - process, ThreadCpuSeconds() - driver};
}

struct ConvertCase {
  int files;
  int seconds;
  AudioFormat target;
  const char* to;
};

// One batch converted `rounds` times by each of the three ways in turn (so
// load from elsewhere touches them alike): through the window's Convert
// All, through the plain host of the command line in this process, and by
// tarnwick-cli. Both sides read the same stored options, so they use the
// same number of simultaneous conversions.
void Converting(const std::string& storeFolder, const ConvertCase& c, int rounds) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < c.files; ++i) {
    TestOggSpec spec;
    spec.frames = static_cast<std::size_t>(44100) * c.seconds;
    spec.seed = static_cast<std::uint32_t>(i + 1);
    paths.push_back(dir.File("s" + std::to_string(i) + ".ogg"));
    WriteTestOgg(paths.back(), spec);
  }
  // Targets go to their own folder and are overwritten, so every run writes.
  const std::vector<std::string> sets = {
      "--set", "DestOutputFolderOpt=399", "--set", "DestSpecifiedFolder=" + dir.File("out"),
      "--set", "TargetExistsOpt=22",      "--set", "BrowseOutputFolder=0",
      "--set", "SimultaneousConversions=2"};
  std::vector<std::string> args = {"--store", storeFolder, "--to", c.to};
  args.insert(args.end(), sets.begin(), sets.end());
  args.push_back("--save");
  args.insert(args.end(), paths.begin(), paths.end());
  int exitCode = -1;
  auto viaCli = [&] {
    const double childBefore = CpuSeconds(RUSAGE_CHILDREN);
    exitCode = RunProgram(TARNWICK_CLI, args).exitCode;
    return CpuSeconds(RUSAGE_CHILDREN) - childBefore;
  };
  viaCli();  // saves the options the window reads

  RegistryStore store(storeFolder);
  app::CMainDlg dlg(store);
  QStringList list;
  for (const auto& p : paths) list.push_back(QString::fromStdString(p));
  dlg.AddDroppedPaths(list);
  dlg.show();
  QCoreApplication::processEvents();
  ConvOptions options;
  LoadOptions(options, store);
  std::vector<SourceEntry*> entries;
  std::vector<int> rows;
  for (int row = 0; row < dlg.RowCount(); ++row) {
    entries.push_back(&dlg.Entry(row));
    rows.push_back(row);
  }
  const auto viaWindow = [&] { return MeasureCpu([&] { dlg.OnConvertAll(c.target); }); };
  const auto viaPlainHost = [&] {
    return MeasureCpu([&] {
      PlainWindowHost host;
      ConvertBatch(entries, rows, c.target, options, host);
    });
  };
  viaWindow();  // the first progress window pays for fonts and style once per process

  std::vector<double> window, plain, cli, windowDriver, plainDriver, overPlain, overCli;
  for (int i = 0; i < rounds; ++i) {
    const Cpu p = viaPlainHost();
    const Cpu w = viaWindow();
    const double l = viaCli();
    window.push_back(w.process);
    plain.push_back(p.process);
    cli.push_back(l);
    windowDriver.push_back(w.driver);
    plainDriver.push_back(p.driver);
    overPlain.push_back(w.process / p.process);
    overCli.push_back(w.process / l);
  }
  std::printf("converting %d x %d s Ogg to %s, %d job(s) (window %d, plain %d), %d rounds, "
              "medians: CPU window %.3f s, plain host in-process %.3f s, tarnwick-cli %.3f s "
              "(process start and probing included); driver thread window %.1f ms, plain "
              "%.1f ms; per round window/plain %+.1f %%, window/cli %+.1f %% (cli exit %d)\n",
              c.files, c.seconds, c.to,
              std::min(c.files, NormaliseSimultaneousConversions(options.SimultaneousConversions)),
              dlg.Options().SimultaneousConversions, options.SimultaneousConversions, rounds,
              Median(window), Median(plain), Median(cli), Median(windowDriver) * 1000,
              Median(plainDriver) * 1000, (Median(overPlain) - 1) * 100,
              (Median(overCli) - 1) * 100, exitCode);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  NoOpener opener;
  app::SetDesktopOpener(&opener);
  app::SetMessageBoxHook([](QMessageBox::Icon, const QString&) {});
  // Optional argument: "adding" or "converting" runs that part alone.
  const std::string part = argc > 1 ? argv[1] : "";
  TempDir store;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  if (part.empty() || part == "adding") AddingAndSorting(store.File("store"), rounds);
  if (part.empty() || part == "converting") {
    // One 3-minute file (one row at a time), then a batch
    // that runs two rows at once.
    const ConvertCase cases[] = {{1, 180, FMT_WAV, "wav"},
                                 {1, 180, FMT_OGG, "ogg"},
                                 {6, 40, FMT_WAV, "wav"},
                                 {6, 40, FMT_OGG, "ogg"}};
    for (const ConvertCase& c : cases) Converting(store.File("store"), c, rounds);
  }
  return 0;
}
