/*
 * Carries local paths between raw bytes, percent-encoded file URLs and the text Qt shows, and
 * makes paths absolute by their text alone. Text and URLs from a dialog or a drop pass through
 * FoundAgain, which looks on disk for the real name when the given one seems to have lost bytes.
 */
#include "app/local_path.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include <QByteArray>
#include <QFile>

#include "platform/files.h"

namespace tarnwick::app {
namespace {

// The three bytes searched for are U+FFFD in UTF-8. A name that really holds that character exists
// as given and needs no search.
std::string FoundAgain(std::string bytes) {
  if (bytes.find("\xEF\xBF\xBD") == std::string::npos || FileExists(bytes)) return bytes;
  if (std::optional<std::string> found = FindPathShownAs(bytes)) return *found;
  return bytes;
}

}  // namespace

QUrl FileUrl(const std::string& path) {
  const QByteArray bytes = QByteArray::fromStdString(path);
  // QByteArray's own encoding: QUrl's takes a decoded text, which loses bytes.
  return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"));
}

std::string UrlPathBytes(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  // The encoded form keeps bytes that are not UTF-8 as they came.
  const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
  return QByteArray::fromPercentEncoding(encoded).toStdString();
}

QString ShownPath(const std::string& path) { return QString::fromStdString(path); }

std::string PathBytes(const QString& shown) {
  return FoundAgain(QFile::encodeName(shown).toStdString());
}

std::string LocalFileBytes(const QUrl& url) { return FoundAgain(UrlPathBytes(url)); }

// Works on text only, so symbolic links are not resolved: "/a/./b//../c" becomes "/a/c".
std::string AbsolutePath(const std::string& path) {
  std::string joined = path;
  if (path.empty() || path[0] != '/') {
    std::vector<char> folder(4096);
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
      // ERANGE means the buffer was too small, so it is doubled; any other error returns the path
      // unchanged.
      if (errno != ERANGE) return path;
      folder.resize(folder.size() * 2);
    }
    joined = std::string(folder.data()) + "/" + path;
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string part = joined.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root there is nothing to remove, so "/../a" gives "/a".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string absolute;
  for (const std::string& part : parts) absolute += "/" + part;
  return absolute.empty() ? "/" : absolute;
}

}  // namespace tarnwick::app
