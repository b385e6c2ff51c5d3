// The desktop program's entry point: --help and --version are answered
// before any window system is touched; without a display the program says
// so and points to tarnwick-cli instead of letting Qt abort.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>

#include "app/local_path.h"
#include "app/main_dlg.h"
#include "engine/format_registry.h"
#include "platform/registry_store.h"

namespace {

// Breaks `text` at spaces into lines of at most `width` characters (a
// longer word stands on a line of its own).
std::string Wrapped(const std::string& text, std::size_t width) {
  std::string out, line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  return out + line + "\n";
}

// The formats are those of the registry, so the text stays true as they
// change.
std::string Usage() {
  using tarnwick::TitleList;
  const std::string about =
      "The desktop program of Tarnwick, a batch converter to " +
      TitleList(tarnwick::TargetFormats()) + " files, which reads those and " +
      TitleList(tarnwick::ReadOnlyFormats()) +
      " files. Each PATH is added to the file list at start-up as a drop would be: a file, a "
      "folder with all its subfolders, or a Windows shortcut (.lnk) file.";
  return "Usage: tarnwick [PATH...]\n"
         "       tarnwick --help | --version\n"
         "\n" +
         Wrapped(about, 79) +
         "\n"
         "  -h, --help     print this help and exit\n"
         "  --version      print the version and exit\n"
         "\n"
         "The usual Qt options (-platform NAME, -style NAME, ...) are accepted too.\n"
         "Without a display use tarnwick-cli to list and convert files.\n";
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool PlatformChosen(int argc, char** argv) {
  if (Set("QT_QPA_PLATFORM")) return true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0 ||
        std::strncmp(argv[i], "-platform=", 10) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(Usage().c_str(), stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("tarnwick %s\n", TARNWICK_VERSION);
      return 0;
    }
  }
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !PlatformChosen(argc, argv)) {
    std::fprintf(stderr,
                 "tarnwick: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                 "use tarnwick-cli to list and convert files without a window\n");
    return 1;
  }

  QApplication app(argc, argv);  // takes the Qt options out of argv
  Q_INIT_RESOURCE(tarnwick);  // the icons live in the app library
  QApplication::setApplicationName(QStringLiteral("Tarnwick"));
  QApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));

  // The paths' bytes as given: a name that is not UTF-8 is kept as it is.
  std::vector<std::string> paths;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "tarnwick: unknown option %s\n\n%s", argv[i], Usage().c_str());
      return 2;
    }
    paths.push_back(tarnwick::app::AbsolutePath(arg));
  }

  tarnwick::RegistryStore store;
  tarnwick::app::CMainDlg window(store);
  window.show();
  window.CheckFirstRunAndHelp();
  if (!paths.empty()) {
    QTimer::singleShot(0, &window, [&window, paths] { window.AddDroppedPaths(paths); });
  }
  return QApplication::exec();
}
