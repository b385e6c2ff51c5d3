// The desktop program's entry point.
#include <cstdio>
#include <cstdlib>

#include <QApplication>

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!(display && *display) && !(wayland && *wayland) && !(platform && *platform)) {
    std::fprintf(stderr,
                 "tarnwick: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                 "use tarnwick-cli to list and convert files without a window\n");
    return 1;
  }
  QApplication app(argc, argv);
  return 0;
}
