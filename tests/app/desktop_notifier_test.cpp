// The end-of-batch notification on a private session bus: a notification
// service of the test's own takes the call, and its "default" action (a
// click on the notification) opens the output folder.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QtTest>

#include "app/desktop_notifier.h"
#include "app/recording_opener.h"

using namespace tarnwick::app;

// Stands in for the desktop's notification service.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Call {
    QString app, icon, summary, body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
  };
  std::vector<Call> calls;

 public slots:
  uint Notify(const QString& app, uint, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints,
              int timeout) {
    calls.push_back({app, icon, summary, body, actions, hints, timeout});
    return 40 + static_cast<uint>(calls.size());
  }
};

class DesktopNotifierTest : public QObject {
  Q_OBJECT

 private slots:
  void clickOpensTheOutputFolder() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) QSKIP("no private bus");
    FakeNotifications fake;
    QDBusConnection service = QDBusConnection::connectToBus(
        QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), "service");
    QVERIFY(service.isConnected());
    QVERIFY(service.registerService(CDBusNotifier::kService));
    QVERIFY(service.registerObject(CDBusNotifier::kPath, &fake, QDBusConnection::ExportAllSlots));

    RecordingOpener opener;
    CDBusNotifier notifier;
    const QUrl folder = QUrl::fromLocalFile("/music/out/");
    notifier.Notify("Tarnwick: conversion finished", "2 converted, 0 skipped, 1 failed in 0:03",
                    folder);
    QTRY_COMPARE(int(fake.calls.size()), 1);
    const FakeNotifications::Call& call = fake.calls[0];
    QCOMPARE(call.app, QString("Tarnwick"));
    QCOMPARE(call.summary, QString("Tarnwick: conversion finished"));
    QCOMPARE(call.body, QString("2 converted, 0 skipped, 1 failed in 0:03"));
    QCOMPARE(call.actions, QStringList({"default", "Open Folder"}));
    QCOMPARE(call.hints.value("desktop-entry").toString(), QString("tarnwick"));
    QTest::qWait(100);  // the reply with the id reaches the notifier

    // Another program's notification is none of ours; ours opens the folder.
    const auto invoke = [&](uint id) {
      QDBusMessage signal = QDBusMessage::createSignal(
          CDBusNotifier::kPath, CDBusNotifier::kInterface, "ActionInvoked");
      signal << id << QString("default");
      QVERIFY(service.send(signal));
    };
    invoke(99);
    QTest::qWait(100);
    QVERIFY(opener.m_urls.empty());
    invoke(41);
    QTRY_COMPARE(int(opener.m_urls.size()), 1);
    QCOMPARE(opener.m_urls[0], folder);
  }
};

// A private session bus for the test's life, so the desktop's own is never
// touched; without dbus-daemon the test is skipped.
int main(int argc, char** argv) {
  QProcess daemon;
  daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
  if (daemon.waitForStarted(5000) && daemon.waitForReadyRead(5000)) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.readLine().trimmed());
  } else {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  int result = 0;
  {
    QApplication app(argc, argv);
    DesktopNotifierTest test;
    result = QTest::qExec(&test, argc, argv);
  }
  daemon.kill();
  daemon.waitForFinished(5000);
  return result;
}

#include "desktop_notifier_test.moc"
