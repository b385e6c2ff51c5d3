/*
 * Hands a file, folder or address to the desktop and, when that fails, shows a warning that names
 * the target and the reason. The OrSay functions do the asking and return whether it worked; the
 * Cannot functions only build text from their arguments and can be called without a desktop. Every
 * wait cursor lives in an inner scope that ends before the box opens.
 */
#include "app/open_failure.h"

#include "app/app_style.h"
#include "app/desktop_opener.h"
#include "app/local_path.h"
#include "app/wait_cursor.h"
#include "platform/files.h"

namespace tarnwick::app {
namespace {

// The folder part of a shown path, for the message.
QString FolderOf(const QString& shownPath) {
  const int slash = shownPath.lastIndexOf('/');
  // "/music/a.flac" gives "/music". A file directly under the root (slash at 0) and a name without
  // a slash (-1) both give "/".
  return slash > 0 ? shownPath.left(slash) : QStringLiteral("/");
}

}  // namespace

QString CannotOpenFileText(const QString& shownPath, bool missing) {
  const QString head = QStringLiteral("Cannot open \"%1\".\n\n").arg(shownPath);
  if (missing) {
    return head + QStringLiteral("The file does not exist: it was moved, renamed or deleted.");
  }
  return head + QStringLiteral(
                    "The desktop has no application set up for this kind of file. Choose one "
                    "with \"Open With\" in your file manager, then try again.");
}

QString CannotShowFileText(const QString& shownPath) {
  // The two-argument form of arg fills both places in one pass, so a "%2" inside a file name is
  // not mistaken for a placeholder.
  return QStringLiteral(
             "Cannot show \"%1\" in a file manager.\n\nNo file manager answered, and the desktop "
             "has no application set up to open the folder \"%2\".")
      .arg(shownPath, FolderOf(shownPath));
}

QString CannotOpenAddressReason(const QUrl& url) {
  if (!url.isValid() || url.isEmpty()) return QStringLiteral("It is not a valid address.");
  // QUrl keeps schemes in lower case, so "MAILTO:" matches as well. Any other scheme gets the
  // browser reason.
  if (url.scheme() == QLatin1String("mailto")) {
    return QStringLiteral("The desktop has no e-mail program set up for \"mailto:\" links.");
  }
  return QStringLiteral("The desktop has no web browser set up to open web addresses.");
}

QString CannotOpenAddressText(const QUrl& url) {
  return QStringLiteral("Cannot open %1.\n\n%2")
      .arg(url.toDisplayString(), CannotOpenAddressReason(url));
}

bool OpenFileOrSay(QWidget* parent, const std::string& path) {
  bool missing = false;
  bool opened = false;
  {
    CWaitCursor wait;
    // Checked before asking the desktop, because a missing file needs a different message from a
    // missing handler.
    missing = !FileExists(path);
    if (!missing) opened = DesktopOpener().OpenUrl(FileUrl(path));
  }
  if (!opened) ShowWarningBox(parent, CannotOpenFileText(ShownPath(path), missing));
  return opened;
}

bool ShowFileOrSay(QWidget* parent, const std::string& path) {
  bool shown = false;
  {
    CWaitCursor wait;
    shown = DesktopOpener().ShowInFileManager(FileUrl(path));
  }
  if (!shown) ShowWarningBox(parent, CannotShowFileText(ShownPath(path)));
  return shown;
}

bool OpenAddressOrSay(QWidget* parent, const QString& address) {
  QUrl url(address, QUrl::StrictMode);
  // The strict parse comes first; only an address it rejects, such as one with a raw space, gets
  // the tolerant parse, which encodes it. If that fails too, the desktop is not asked and the
  // warning gives the invalid-address reason.
  if (!url.isValid()) url = QUrl(address, QUrl::TolerantMode);
  bool opened = false;
  if (url.isValid() && !url.isEmpty()) {
    CWaitCursor wait;
    opened = DesktopOpener().OpenUrl(url);
  }
  if (!opened) ShowWarningBox(parent, CannotOpenAddressText(url));
  return opened;
}

}  // namespace tarnwick::app
