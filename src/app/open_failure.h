// Opening files, folders and addresses through the desktop, and saying in a
// warning box what failed when the desktop has no handler for them: which
// file, folder or address, and why, in the terms of a Linux desktop.
#pragma once

#include <string>

#include <QString>
#include <QUrl>

class QWidget;

namespace tarnwick::app {

// "Cannot open "<path>"." and why: the file is gone, or no application
// opens its kind.
QString CannotOpenFileText(const QString& shownPath, bool missing);
// "Cannot show "<path>" in a file manager." and why.
QString CannotShowFileText(const QString& shownPath);
// Why `url` (a web address or "mailto:" link) could not be opened, naming it.
QString CannotOpenAddressReason(const QUrl& url);
// "Cannot open <address>." and the reason.
QString CannotOpenAddressText(const QUrl& url);

// Opens the file `path` with its default application; a missing file or a
// desktop without a handler gets a warning owned by `parent`. The wait
// cursor shows while the desktop is asked, not while the warning shows.
bool OpenFileOrSay(QWidget* parent, const std::string& path);
// Shows `path` selected in the file manager, else opens its folder; when
// neither works, a warning.
bool ShowFileOrSay(QWidget* parent, const std::string& path);
// Opens a web address or "mailto:" link; when no handler takes it, a warning.
bool OpenAddressOrSay(QWidget* parent, const QString& address);

}  // namespace tarnwick::app
