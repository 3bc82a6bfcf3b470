#include <chrono>

#include <QDesktopServices>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "BlockingChecks.h"
#include "FakeFileManager.h"
#include "app/ViewModels/FlatDiffItemViewModel.h"

namespace zentorra::app {
namespace {

// Records what would have been opened with the desktop's default handler.
class OpenedUrls : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> Urls;
 public slots:
  void Open(const QUrl& url) { Urls.push_back(url); }
};

TEST(ShowInFolder, AsksTheFileManagerOnTheSessionBusAndFallsBackToTheFolder) {
  testing::EnsureApplication();
  testing::PrivateSessionBus& bus = testing::PrivateSessionBus::Shared();
  if (bus.Address.isEmpty()) GTEST_SKIP() << "dbus-daemon could not be started";

  OpenedUrls opened;
  QDesktopServices::setUrlHandler("file", &opened, "Open");
  const auto unsetHandler = qScopeGuard([] { QDesktopServices::unsetUrlHandler("file"); });
  FlatDiffItemViewModel row;
  row.SetAbsolutePath("/srv/share/with \"quote\"/file.txt");

  // No file manager on the bus yet: the containing folder is opened instead. The first click
  // meets a bus that does not answer (the connection to it may be made then too, when no test
  // made it before): the window keeps answering meanwhile, and the folder opens once the bus
  // answers.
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

  testing::ServedFileManager fileManager;
  ASSERT_TRUE(fileManager.Serving());

  row.OpenExplorerCommand().Execute();
  (void)QTest::qWaitFor([&] { return !fileManager.Manager.Shown.isEmpty(); }, 5000);  // the next line checks
  ASSERT_EQ(fileManager.Manager.Shown.size(), 1);
  EXPECT_EQ(QUrl(fileManager.Manager.Shown[0]).toLocalFile(), "/srv/share/with \"quote\"/file.txt");
  EXPECT_EQ(opened.Urls.size(), 1) << "no fallback while the file manager answers";
}

}  // namespace
}  // namespace zentorra::app

#include "ShowInFolderTests.moc"
