#include <signal.h>

#include <chrono>

#include <QDBusConnection>
#include <QDesktopServices>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "BlockingChecks.h"
#include "app/ViewModels/FlatDiffItemViewModel.h"

namespace zentorra::app {
namespace {

// Stands in for the desktop's file manager on a private session bus.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  QStringList Shown;
 public slots:
  void ShowItems(const QStringList& uris, const QString&) { Shown += uris; }
};

// Records what would have been opened with the desktop's default handler.
class OpenedUrls : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> Urls;
 public slots:
  void Open(const QUrl& url) { Urls.push_back(url); }
};

// A session bus of our own for the whole test process; the program's session-bus connection is
// made on first use, so the address must be set before anything touches the bus.
class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return;
    Address = QString::fromUtf8(daemon_.readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", Address.toUtf8());
  }
  ~PrivateSessionBus() {
    daemon_.kill();
    daemon_.waitForFinished(2000);
  }
  // A bus that stops answering, as a hung session bus does, and one that answers again.
  void Stop() { ::kill(static_cast<pid_t>(daemon_.processId()), SIGSTOP); }
  void Continue() { ::kill(static_cast<pid_t>(daemon_.processId()), SIGCONT); }
  QString Address;

 private:
  QProcess daemon_;
};

TEST(ShowInFolder, AsksTheFileManagerOnTheSessionBusAndFallsBackToTheFolder) {
  testing::EnsureApplication();
  PrivateSessionBus bus;
  if (bus.Address.isEmpty()) GTEST_SKIP() << "dbus-daemon could not be started";

  OpenedUrls opened;
  QDesktopServices::setUrlHandler("file", &opened, "Open");
  const auto unsetHandler = qScopeGuard([] { QDesktopServices::unsetUrlHandler("file"); });
  FlatDiffItemViewModel row;
  row.SetAbsolutePath("/srv/share/with \"quote\"/file.txt");

  // No file manager on the bus yet: the containing folder is opened instead. The first click
  // meets a bus that does not answer (the connection to it is made then, too): the window keeps
  // answering meanwhile, and the folder opens once the bus answers.
  bus.Stop();
  testing::HangWatchdog watchdog(std::chrono::seconds(10), [&] { bus.Continue(); });
  row.OpenExplorerCommand().Execute();
  testing::Heartbeat heartbeat;
  EXPECT_TRUE(QTest::qWaitFor([&] { return heartbeat.Beats() >= 5; }, 20000));
  EXPECT_TRUE(opened.Urls.isEmpty());
  EXPECT_FALSE(watchdog.Disarm()) << "the UI thread waited for the bus";
  bus.Continue();
  (void)QTest::qWaitFor([&] { return !opened.Urls.isEmpty(); }, 30000);  // the next line checks
  ASSERT_EQ(opened.Urls.size(), 1);
  EXPECT_EQ(opened.Urls[0].toLocalFile(), "/srv/share/with \"quote\"");

  FakeFileManager fileManager;
  QDBusConnection service = QDBusConnection::connectToBus(bus.Address, "fake-file-manager");
  ASSERT_TRUE(service.registerObject("/org/freedesktop/FileManager1", &fileManager, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));

  row.OpenExplorerCommand().Execute();
  (void)QTest::qWaitFor([&] { return !fileManager.Shown.isEmpty(); }, 5000);  // the next line checks
  ASSERT_EQ(fileManager.Shown.size(), 1);
  EXPECT_EQ(QUrl(fileManager.Shown[0]).toLocalFile(), "/srv/share/with \"quote\"/file.txt");
  EXPECT_EQ(opened.Urls.size(), 1) << "no fallback while the file manager answers";
  QDBusConnection::disconnectFromBus("fake-file-manager");
}

}  // namespace
}  // namespace zentorra::app

#include "ShowInFolderTests.moc"
