// The program's long work and Qt's own: the painter uses Qt's global pool for large images (the
// header's shadow among them), so long work must never hold that pool.

#include <gtest/gtest.h>

#include <chrono>
#include <latch>

#include <QFrame>
#include <QPixmap>
#include <QScopeGuard>
#include <QThreadPool>

#include "AppTestSupport.h"
#include "BlockingChecks.h"
#include "app/Foundation/PoolTask.h"
#include "app/Views/MainWindow.h"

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

  MainWindow window;
  window.SetDataContext(std::make_shared<MainWindowViewModel>());
  window.resize(1200, 800);
  HangWatchdog watchdog(20s, [&] { release.count_down(); });
  const QPixmap picture = window.Controls().Header->grab();
  const bool hung = watchdog.Disarm();
  if (!hung) release.count_down();
  WaitFor(std::move(work));

  EXPECT_FALSE(hung) << "the paint waited for the long work to end";
  EXPECT_FALSE(picture.isNull());
}

}  // namespace
}  // namespace zentorra::app::testing
