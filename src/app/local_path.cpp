#include "app/local_path.h"

#include <QByteArray>

namespace tarnwick::app {

QUrl FileUrl(const std::string& path) {
  const QByteArray bytes = QByteArray::fromStdString(path);
  return QUrl::fromEncoded("file://" + QUrl::toPercentEncoding(bytes, "/"), QUrl::StrictMode);
}

std::string UrlPathBytes(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  // The encoded form keeps bytes that are not UTF-8 as they came.
  const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
  return QByteArray::fromPercentEncoding(encoded).toStdString();
}

QString ShownPath(const std::string& path) { return QString::fromStdString(path); }

}  // namespace tarnwick::app
