/*
 * Sends notifications over the session bus without waiting and opens a folder when one is clicked.
 * Notify posts the call, and the reply brings the id under which the folder is remembered.
 * OnActionInvoked looks that id up, and OnClosed forgets it, so the map holds only notifications
 * still open.
 */
#include "app/desktop_notifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "app/desktop_opener.h"

namespace tarnwick::app {
namespace {

IDesktopNotifier*& Installed() {
  static IDesktopNotifier* notifier = nullptr;
  return notifier;
}

}  // namespace

CDBusNotifier::CDBusNotifier(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The slots are named by text, so their names and argument types must match the declarations
  // exactly; a mismatch shows only at run time.
  bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
              SLOT(OnActionInvoked(uint, QString)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
              SLOT(OnClosed(uint, uint)));
}

void CDBusNotifier::Notify(const QString& title, const QString& body, const QUrl& folder) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // The "default" action is the click on the notification itself.
  const QStringList actions =
      folder.isEmpty() ? QStringList()
                       : QStringList{QStringLiteral("default"), QStringLiteral("Open Folder")};
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("tarnwick"));
  // The service checks the argument types, hence the explicit uint and int. The 0 asks for a new
  // notification instead of replacing one, and -1 leaves the display time to the service.
  call << QStringLiteral("Tarnwick") << uint(0) << QStringLiteral("tarnwick") << title << body
       << actions << hints << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, folder](QDBusPendingCallWatcher* w) {
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isValid() && !folder.isEmpty()) m_folders[reply.value()] = folder;
            w->deleteLater();
          });
}

void CDBusNotifier::OnActionInvoked(uint id, const QString& action) {
  const auto it = m_folders.find(id);
  if (it == m_folders.end()) return;  // another program's notification
  if (action == QLatin1String("default")) DesktopOpener().OpenUrl(it->second);
}

// Erasing an id that is not in the map does nothing, so other programs' notifications need no test
// here.
void CDBusNotifier::OnClosed(uint id, uint) { m_folders.erase(id); }

IDesktopNotifier& DesktopNotifier() {
  // Tested on each call, so a notifier installed later takes over even when the real one already
  // exists.
  if (Installed() != nullptr) return *Installed();
  // Built at first use with the application object as its parent, which deletes it. The
  // application must therefore exist before the first call and outlive the last.
  static CDBusNotifier* own = new CDBusNotifier(QCoreApplication::instance());
  return *own;
}

void SetDesktopNotifier(IDesktopNotifier* notifier) { Installed() = notifier; }

}  // namespace tarnwick::app
