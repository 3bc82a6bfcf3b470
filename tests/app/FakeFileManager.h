#pragma once
// The desktop's file manager, faked for tests: a session bus of the test process's own, and an
// object that answers org.freedesktop.FileManager1 on it and records what it was asked to show.

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>

namespace zentorra::app::testing {

// Stands in for the desktop's file manager.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  QStringList Shown;
 public slots:
  void ShowItems(const QStringList& uris, const QString&) { Shown += uris; }
};

// A session bus of the test process's own, started on first use and ended with the process;
// its address is empty when dbus-daemon could not be started. The program connects to the session
// bus once, at its first use, so the bus must be asked for before anything touches the bus, and
// every test of the process shares the one bus.
class PrivateSessionBus {
 public:
  static PrivateSessionBus& Shared() {
    static PrivateSessionBus bus;
    return bus;
  }
  // A bus that stops answering, as a hung session bus does, and one that answers again.
  void Stop() { ::kill(static_cast<pid_t>(daemon_.processId()), SIGSTOP); }
  void Continue() { ::kill(static_cast<pid_t>(daemon_.processId()), SIGCONT); }
  QString Address;

 private:
  PrivateSessionBus() {
    // The daemon dies with the thread that started it (the main thread, where the tests ask for the
    // bus), so a test process that crashes or is killed leaves no daemon behind. The modifier runs
    // in the child between fork and exec, so it makes only async-signal-safe calls: the test
    // process has other threads.
    const pid_t parent = ::getpid();
    daemon_.setChildProcessModifier([parent] {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);  // the parent was gone before the line above took effect
    });
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return;
    Address = QString::fromUtf8(daemon_.readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", Address.toUtf8());
  }
  ~PrivateSessionBus() {
    daemon_.kill();
    daemon_.waitForFinished(2000);
  }
  QProcess daemon_;
};

// Serves a FakeFileManager on the private session bus while it lives; Serving() tells whether it
// could. Its service is released when it goes, so the next test finds no file manager.
class ServedFileManager {
 public:
  ServedFileManager()
      : connection_(QDBusConnection::connectToBus(PrivateSessionBus::Shared().Address, kConnectionName)) {
    serving_ = connection_.registerObject(kPath, &Manager, QDBusConnection::ExportAllSlots) &&
               connection_.registerService(kService);
  }
  ~ServedFileManager() {
    connection_.unregisterService(kService);
    connection_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(kConnectionName);
  }
  ServedFileManager(const ServedFileManager&) = delete;
  ServedFileManager& operator=(const ServedFileManager&) = delete;

  bool Serving() const { return serving_; }
  FakeFileManager Manager;

 private:
  static constexpr const char* kConnectionName = "fake-file-manager";
  static constexpr const char* kPath = "/org/freedesktop/FileManager1";
  static constexpr const char* kService = "org.freedesktop.FileManager1";
  QDBusConnection connection_;
  bool serving_ = false;
};

}  // namespace zentorra::app::testing
