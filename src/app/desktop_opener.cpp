#include "app/desktop_opener.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

namespace tarnwick::app {
namespace {

class SystemOpener : public IDesktopOpener {
 public:
  bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

  void ShowInFileManager(const QString& path) override {
    const QString uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
    // The freedesktop file-manager interface selects the item; an argument
    // list, never a command line.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{uri} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
  }
};

IDesktopOpener* g_override = nullptr;

}  // namespace

IDesktopOpener& DesktopOpener() {
  static SystemOpener system;
  return g_override ? *g_override : system;
}

void SetDesktopOpener(IDesktopOpener* opener) { g_override = opener; }

}  // namespace tarnwick::app
