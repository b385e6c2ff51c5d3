// The main window against tarnwick-cli on the same work, on the offscreen
// platform:
// - adding a 10,000-file folder tree (Add Folder's path) against the
//   command line's listing of the same tree (wall time; the tree of
//   listing_bench, a quarter of it other files);
// - sorting 10,000 rows by each column (the header click's work);
// - converting a batch of Ogg files to WAV and to Ogg through Convert All
//   against `tarnwick-cli --to` (CPU time of the process, or of the child).
// Prints one line per figure; run build/app_main_window_bench [adding|converting].
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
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
  void ShowInFileManager(const QString&) override {}
};

// The least of `runs` measurements: other load on the machine only adds.
template <typename F>
double Least(int runs, F measure) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, measure());
  return best;
}

void AddingAndSorting(const std::string& storeFolder) {
  const int kFiles = 10000;
  const std::string root = ListingTree(kFiles);
  RunProgram(TARNWICK_CLI, {"--store", storeFolder, root});  // warm the file cache

  int exitCode = -1;
  const double cli = Least(3, [&] {
    const auto start = Clock::now();
    exitCode = RunProgram(TARNWICK_CLI, {"--store", storeFolder, root}).exitCode;
    return Seconds(start);
  });

  RegistryStore store(storeFolder);
  app::CMainDlg dlg(store);
  dlg.show();
  QCoreApplication::processEvents();
  const double window = Least(3, [&] {
    if (dlg.RowCount() > 0) dlg.OnRemoveAll();
    const auto start = Clock::now();
    dlg.AddDroppedPaths({QString::fromStdString(root)});
    return Seconds(start);
  });
  // The same adding in this process through the plain host.
  const double plain = Least(3, [&] {
    SourceList list;
    PlainWindowHost host;
    const auto start = Clock::now();
    list.AddDroppedItems({root}, host);
    return Seconds(start);
  });
  std::printf("adding a %d-file tree: window %.3f s, plain host in-process %.3f s, tarnwick-cli "
              "listing %.3f s; window/cli %.2f, window/plain %.2f (rows %d, cli exit %d)\n",
              kFiles, window, plain, cli, window / cli, window / plain, dlg.RowCount(), exitCode);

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

void Converting(const std::string& storeFolder, AudioFormat target, const char* to) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) {
    TestOggSpec spec;
    spec.frames = 44100 * 40;
    paths.push_back(dir.File("s" + std::to_string(i) + ".ogg"));
    WriteTestOgg(paths.back(), spec);
  }
  // Targets go to their own folder and are overwritten, so both runs write.
  const std::vector<std::string> sets = {"--set", "DestOutputFolderOpt=399", "--set",
                                         "DestSpecifiedFolder=" + dir.File("out"), "--set",
                                         "TargetExistsOpt=22", "--set", "BrowseOutputFolder=0"};
  std::vector<std::string> args = {"--store", storeFolder, "--to", to};
  args.insert(args.end(), sets.begin(), sets.end());
  args.push_back("--save");
  args.insert(args.end(), paths.begin(), paths.end());
  int exitCode = -1;
  auto viaCli = [&] {
    const double childBefore = CpuSeconds(RUSAGE_CHILDREN);
    exitCode = RunProgram(TARNWICK_CLI, args).exitCode;
    return CpuSeconds(RUSAGE_CHILDREN) - childBefore;
  };
  viaCli();  // saves the settings for the window

  RegistryStore store(storeFolder);
  app::CMainDlg dlg(store);
  QStringList list;
  for (const auto& p : paths) list.push_back(QString::fromStdString(p));
  dlg.AddDroppedPaths(list);
  dlg.show();
  QCoreApplication::processEvents();
  auto viaWindow = [&] {
    const double before = CpuSeconds(RUSAGE_SELF);
    dlg.OnConvertAll(target);
    return CpuSeconds(RUSAGE_SELF) - before;
  };
  // The same batch in this process through the plain host of the command
  // line: what the window adds is the difference.
  ConvOptions options;
  LoadOptions(options, store);
  auto viaPlainHost = [&] {
    PlainWindowHost host;
    std::vector<SourceEntry*> entries;
    std::vector<int> rows;
    for (int row = 0; row < dlg.RowCount(); ++row) {
      entries.push_back(&dlg.Entry(row));
      rows.push_back(row);
    }
    const double before = CpuSeconds(RUSAGE_SELF);
    ConvertBatch(entries, rows, target, options, host, DefaultPipelines());
    return CpuSeconds(RUSAGE_SELF) - before;
  };
  // Alternating runs, the least of each, so load from elsewhere counts less.
  double cli = 1e300, window = 1e300, plain = 1e300;
  for (int i = 0; i < 3; ++i) {
    plain = std::min(plain, viaPlainHost());
    window = std::min(window, viaWindow());
    cli = std::min(cli, viaCli());
  }
  std::printf("converting 6 x 40 s Ogg to %s: window %.3f s CPU, plain host in-process %.3f s, "
              "tarnwick-cli %.3f s (process start included); window/plain %.3f, window/cli %.3f "
              "(cli exit %d)\n",
              to, window, plain, cli, window / plain, window / cli, exitCode);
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
  if (part.empty() || part == "adding") AddingAndSorting(store.File("store"));
  if (part.empty() || part == "converting") {
    Converting(store.File("store"), FMT_WAV, "wav");
    Converting(store.File("store"), FMT_OGG, "ogg");
  }
  return 0;
}
