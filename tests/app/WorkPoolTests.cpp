// The program's long work and Qt's own: the painter uses Qt's global pool for large images (the
// header's shadow among them), so long work must never hold that pool. Waits for pool work that
// a stop ends, and the reports pool work posts back.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include <QFrame>
#include <QPixmap>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "AppTestSupport.h"
#include "BlockingChecks.h"
#include "OperationTestSupport.h"
#include "app/Foundation/PoolTask.h"
#include "app/Foundation/WorkPool.h"
#include "app/Views/Window/WindowParts.h"

namespace zentorra::app::testing {
namespace {

using namespace std::chrono_literals;

TEST(WorkPool, TheHeaderPaintsWhileLongWorkHoldsTheOnlyThreadOfQtsGlobalPool) {
  EnsureApplication();
  QThreadPool& global = *QThreadPool::globalInstance();
  const int formerCount = global.maxThreadCount();
  global.setMaxThreadCount(1);
  const auto restore = qScopeGuard([&] { global.setMaxThreadCount(formerCount); });

  std::latch started(1), release(1);
  auto longWork = [&] {
    started.count_down();
    release.wait();
  };
  auto work = RunOnPool(std::move(longWork));
  started.wait();

  MainWindowControls controls;
  const std::unique_ptr<QFrame> header(BuildHeader(controls));
  header->resize(1200, header->sizeHint().height());
  HangWatchdog watchdog(20s, [&] { release.count_down(); });
  const QPixmap picture = header->grab();
  const bool hung = watchdog.Disarm();
  if (!hung) release.count_down();
  WaitFor(std::move(work));

  EXPECT_FALSE(hung) << "the paint waited for the long work to end";
  EXPECT_FALSE(picture.isNull());
}

// A stop ends the wait for pool work that may never end by itself (a call to a file system that
// no longer answers), while the work itself runs on to its own end; without a stop the wait ends
// with the work's result.
TEST(PoolTask, AStopEndsTheWaitForWorkThatRunsOn) {
  EnsureApplication();
  std::latch started(1), release(1);
  auto stuck = [&] {
    started.count_down();
    release.wait();
    return 1;
  };
  std::stop_source stop;
  auto wait = RunOnPoolUntilStopped(std::move(stuck), stop.get_token());
  started.wait();
  stop.request_stop();
  // (WaitFor would wait forever for a task that ends in an exception: the wrapper catches it.)
  const auto endsCanceled = [](QCoro::Task<int> task) -> QCoro::Task<bool> {
    try {
      co_await std::move(task);
    } catch (const OperationCanceled&) {
      co_return true;
    }
    co_return false;
  };
  EXPECT_TRUE(WaitFor(endsCanceled(std::move(wait))));
  release.count_down();  // the work was still running all along

  auto quick = [] { return 7; };
  EXPECT_EQ(WaitFor(RunOnPoolUntilStopped(std::move(quick), std::stop_source().get_token())), 7);
  WorkPool().waitForDone();
}

// Progress reports that reach the UI thread after their operation, or the object they change,
// has gone are dropped.
TEST(PoolTask, AReportArrivingAfterItsOperationOrItsOwnerHasGoneIsDropped) {
  EnsureApplication();
  for (const bool ownerGoes : {false, true}) {
    SCOPED_TRACE(ownerGoes ? "owner gone" : "operation ended");
    auto owner = std::make_unique<LifetimeToken>();
    LifetimeToken operation;
    FailureBoundary boundary([](const std::string&) {});
    std::vector<int> shown;
    const auto report = PostToUiThread<int>(owner->Watch(), operation.Watch(), boundary,
                                            [&](int value) { shown.push_back(value); });
    report(1);
    QCoreApplication::processEvents();
    report(2);
    if (ownerGoes) owner.reset();
    else operation.End();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, std::vector<int>{1});
  }
}

}  // namespace
}  // namespace zentorra::app::testing
