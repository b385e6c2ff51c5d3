/*
 * Hands URLs to the desktop's default handlers and asks the file manager over D-Bus to select a
 * file. DesktopOpener picks the installed opener, if there is one, anew on each call.
 */
#include "app/desktop_opener.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QStringList>

namespace tarnwick::app {
namespace {

class SystemOpener : public IDesktopOpener {
 public:
  bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

  bool ShowInFileManager(const QUrl& file) override {
    // The freedesktop file-manager interface selects the item; an argument
    // list, never a command line.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    // Blocks the caller for up to 3000 ms. An error or a timeout yields a message of another type
    // and leads on to the fallback.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    return QDesktopServices::openUrl(file.adjusted(QUrl::RemoveFilename));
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
