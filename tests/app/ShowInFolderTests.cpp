#include <chrono>

#include <QDesktopServices>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "BlockingChecks.h"
#include "FakeFileManager.h"
#include "app/Foundation/WorkPool.h"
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

TEST(ShowInFolder, AsksTheFileManagerOrOpensTheFolderAndWaitsForAHungBusOnOneThread) {
  testing::EnsureApplication();
  testing::PrivateSessionBus& bus = testing::PrivateSessionBus::Shared();
  if (bus.Address.isEmpty()) GTEST_SKIP() << "dbus-daemon could not be started";

  OpenedUrls opened;
  QDesktopServices::setUrlHandler("file", &opened, "Open");
  const auto unsetHandler = qScopeGuard([] { QDesktopServices::unsetUrlHandler("file"); });
  FlatDiffItemViewModel row;
  row.SetAbsolutePath("/srv/share/with \"quote\"/file.txt");

  // No file manager on the bus yet: the containing folder is opened instead. The clicks meet a bus
  // that does not answer, and the program's connection to it is made then when no earlier test of
  // the process made it (ctest gives every test a process of its own): the window keeps answering
  // meanwhile, the clicks share one pool thread waiting for the bus, and the folder opens for each
  // once the bus answers.
  constexpr int kClicks = 20;
  const int busyBefore = WorkPool().activeThreadCount();
  bus.Stop();
  // The later tests of the process share the bus, so it answers again however this one ends.
  const auto resumeBus = qScopeGuard([&] { bus.Continue(); });
  testing::HangWatchdog watchdog(std::chrono::seconds(10), [&] { bus.Continue(); });
  for (int click = 0; click < kClicks; ++click) row.OpenExplorerCommand().Execute();
  EXPECT_LE(WorkPool().activeThreadCount(), busyBefore + 1) << "each click took a pool thread of its own";
  testing::Heartbeat heartbeat;
  EXPECT_TRUE(QTest::qWaitFor([&] { return heartbeat.Beats() >= 5; }, 20000));
  EXPECT_TRUE(opened.Urls.isEmpty());
  EXPECT_FALSE(watchdog.Disarm()) << "the UI thread waited for the bus";
  bus.Continue();
  (void)QTest::qWaitFor([&] { return opened.Urls.size() >= kClicks; }, 30000);  // the next line checks
  ASSERT_EQ(opened.Urls.size(), kClicks);
  for (const QUrl& url : opened.Urls) EXPECT_EQ(url.toLocalFile(), "/srv/share/with \"quote\"");

  testing::ServedFileManager fileManager;
  ASSERT_TRUE(fileManager.Serving());

  row.OpenExplorerCommand().Execute();
  (void)QTest::qWaitFor([&] { return !fileManager.Manager.Shown.isEmpty(); }, 5000);  // the next line checks
  ASSERT_EQ(fileManager.Manager.Shown.size(), 1);
  EXPECT_EQ(QUrl(fileManager.Manager.Shown[0]).toLocalFile(), "/srv/share/with \"quote\"/file.txt");
  EXPECT_EQ(opened.Urls.size(), kClicks) << "no fallback while the file manager answers";
}

}  // namespace
}  // namespace zentorra::app

#include "ShowInFolderTests.moc"
