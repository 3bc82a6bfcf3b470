// The program's long work and Qt's own: the painter uses Qt's global pool for large images (the
// header's shadow among them), so long work must never hold that pool. And how long the program
// waits for its pool at the end.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <thread>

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
#include "app/Platform/WriteProgress.h"
#include "app/Views/WindowParts.h"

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
  QThreadPool pool;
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
  EXPECT_TRUE(WaitUntilIdle(pool, 1ms, moving));
  EXPECT_GE(looks.load(), 10);

  // Work that has stopped making progress is given up, although it has not ended.
  std::latch release(1);
  (void)QtConcurrent::run(&pool, [&] { release.wait(); });
  EXPECT_FALSE(WaitUntilIdle(pool, 100ms, [] { return std::uint64_t{7}; }));
  release.count_down();
  pool.waitForDone();
}

// What the wait at the end reads as progress: every byte the process writes, from any thread.
TEST(WorkPool, TheProcessWriteCountGrowsWithWhatAnyThreadWrites) {
  TempFolder temp;
  const std::uint64_t before = BytesWrittenSoFar();
  std::thread([&] { MakeFile(temp / "written", std::string(10000, 'x')); }).join();
  EXPECT_GE(BytesWrittenSoFar() - before, 10000u);
}

}  // namespace
}  // namespace zentorra::app::testing
