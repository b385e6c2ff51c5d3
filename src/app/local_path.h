// Local paths between the file system's bytes and Qt: a path is any bytes
// but '/' and NUL, not always UTF-8, so it travels as a file: URL whose
// percent-encoding keeps every byte, never through a decoded QString.
#pragma once

#include <string>

#include <QString>
#include <QUrl>

namespace tarnwick::app {

// The file: URL of the path `path` (its bytes).
QUrl FileUrl(const std::string& path);

// The bytes of a file: URL's path; empty for a URL that is no local file.
std::string UrlPathBytes(const QUrl& url);

// A path as the user reads it: bytes that are not UTF-8 show as U+FFFD.
QString ShownPath(const std::string& path);

// The bytes of a path a dialog or a drop gave as text or as a URL. A URL
// keeps every byte; a text, or a URL made from one, shows a name that is
// not UTF-8 with U+FFFD, and is found again on disk (FindPathShownAs).
// What cannot be found is returned as given, to fail where it is used.
std::string PathBytes(const QString& shown);
std::string LocalFileBytes(const QUrl& url);

// `path` (bytes, as the command line gives them) below the working folder
// unless it is absolute, with "." and ".." parts taken out as written.
std::string AbsolutePath(const std::string& path);

}  // namespace tarnwick::app
