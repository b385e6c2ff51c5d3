// Desktop notifications: a batch's end told to the user when the window
// is not in front, through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). Clicking the
// notification opens the output folder. Tests install a recorder instead,
// or run a notification service of their own on a private bus.
#pragma once

#include <map>

#include <QObject>
#include <QString>
#include <QUrl>

namespace tarnwick::app {

class IDesktopNotifier {
 public:
  virtual ~IDesktopNotifier() = default;
  // Shows `title` and `body`; a click on it opens `folder` (a file: URL,
  // or empty for nothing to open). Never waits for the service.
  virtual void Notify(const QString& title, const QString& body, const QUrl& folder) = 0;
};

// The freedesktop service on the session bus.
class CDBusNotifier : public QObject, public IDesktopNotifier {
  Q_OBJECT

 public:
  explicit CDBusNotifier(QObject* parent = nullptr);
  void Notify(const QString& title, const QString& body, const QUrl& folder) override;

  static constexpr const char* kService = "org.freedesktop.Notifications";
  static constexpr const char* kPath = "/org/freedesktop/Notifications";
  static constexpr const char* kInterface = "org.freedesktop.Notifications";

 private slots:
  void OnActionInvoked(uint id, const QString& action);
  void OnClosed(uint id, uint reason);

 private:
  std::map<uint, QUrl> m_folders;  // by notification id, until closed
};

// The notifier in use: the desktop's own unless a test installed another.
IDesktopNotifier& DesktopNotifier();
// Installs `notifier` (not owned); null restores the desktop's own.
void SetDesktopNotifier(IDesktopNotifier* notifier);

}  // namespace tarnwick::app
