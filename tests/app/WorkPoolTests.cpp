// The program's long work and Qt's own: the painter uses Qt's global pool for large images (the
// header's shadow among them), so long work must never hold that pool. How long the program waits
// for its pool at the end, and the reports pool work posts back.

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
#include "Platform/WorkProgress.h"
#include "app/Foundation/PoolTask.h"
#include "app/Foundation/WorkPool.h"
#include "app/Views/Window/WindowParts.h"
#include "app/WorkAtExit.h"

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

TEST(WorkPool, TheWaitAtTheEndLastsWhileTheWorkMakesProgressAndEndsWhenItStops) {
  EnsureApplication();
  QThreadPool pool;
  const auto idle = [&] { return pool.waitForDone(0); };
  // Progress moves at every look, and the work ends only after many looks: far more time than the
  // limit of one look's worth.
  std::atomic<int> looks{0};
  const auto moving = [&]() -> std::uint64_t {
    const int count = ++looks;
    looks.notify_all();
    return static_cast<std::uint64_t>(count);
  };
  auto progressing = [&] {
    for (int seen = looks.load(); seen < 10; seen = looks.load()) looks.wait(seen);
  };
  (void)QtConcurrent::run(&pool, progressing);
  EXPECT_TRUE(RunEventsUntil(idle, 1ms, moving));
  EXPECT_GE(looks.load(), 10);

  // Work that has stopped making progress is given up, although it has not ended.
  std::latch release(1);
  (void)QtConcurrent::run(&pool, [&] { release.wait(); });
  EXPECT_FALSE(RunEventsUntil(idle, 100ms, [] { return std::uint64_t{7}; }));
  release.count_down();
  pool.waitForDone();

  // Events run meanwhile: what the wait waits for may come through the event loop alone.
  bool posted = false;
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { posted = true; }, Qt::QueuedConnection);
  EXPECT_TRUE(RunEventsUntil([&] { return posted; }, 5s, [] { return std::uint64_t{7}; }));
}

// What the wait at the end reads as progress: what other threads write and compute, but nothing
// the thread that waits does.
TEST(WorkPool, TheProgressCountMovesWithWritesAndWithOtherThreadsWork) {
  TempFolder temp;
  std::uint64_t before = platform::WorkProgressCount();
  std::thread([&] { MakeFile(temp / "written", std::string(10000, 'x')); }).join();
  EXPECT_GE(platform::WorkProgressCount() - before, 10000u);

  const auto busy = [](std::chrono::milliseconds length) {
    const auto end = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < end) {
    }
  };
  before = platform::WorkProgressCount();
  std::thread(busy, 200ms).join();  // 200 ms of another thread's processor time, at most less under load
  EXPECT_GT(platform::WorkProgressCount(), before);

  // The waiting thread's own time and writes do not count: only the odd step of an idle thread may.
  before = platform::WorkProgressCount();
  busy(300ms);
  MakeFile(temp / "written here", std::string(10000, 'x'));
  EXPECT_LE(platform::WorkProgressCount() - before, 2u);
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
