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

}  // namespace tarnwick::app
