// The desktop's handlers as the program uses them: open a URL (web pages,
// "mailto:", local files) with the default application, and show a file
// selected in the file manager. Tests install a recorder instead, so they
// check the argument and never start a browser or a file manager.
#pragma once

#include <QString>
#include <QUrl>

namespace tarnwick::app {

class IDesktopOpener {
 public:
  virtual ~IDesktopOpener() = default;
  // False when no handler took the URL.
  virtual bool OpenUrl(const QUrl& url) = 0;
  // Shows the local file `file` (a file: URL) selected in the file manager;
  // falls back to opening its folder. False when neither could be handed to
  // the desktop. Never runs a shell command line.
  virtual bool ShowInFileManager(const QUrl& file) = 0;
};

// The opener in use: the desktop's own unless a test installed another.
IDesktopOpener& DesktopOpener();
// Installs `opener` (not owned); null restores the desktop's own.
void SetDesktopOpener(IDesktopOpener* opener);

}  // namespace tarnwick::app
