#include "app/Foundation/WorkPool.h"

#include <algorithm>

#include <QThread>

namespace zentorra::app {
namespace {

class NamedWorkPool final : public QThreadPool {
 public:
  NamedWorkPool() {
    setObjectName(QStringLiteral("zentorra-work"));
    // Every command can have one run pending and each run holds one thread at a time, so this
    // many never leaves work queued behind a run stuck on a hung mount. Idle threads expire.
    setMaxThreadCount(std::max(16, QThread::idealThreadCount()));
  }
};

}  // namespace

QThreadPool& WorkPool() {
  // Trap: the pool's destructor, at the very end of the process, joins every thread, and one stuck
  // in a call that does not return would keep the process alive. Whoever ends the process first
  // waits for the pool as long as that is worth it (WaitUntilIdle), else ends it without running
  // destructors.
  static NamedWorkPool pool;
  return pool;
}

bool WaitUntilIdle(QThreadPool& pool, std::chrono::milliseconds stallLimit,
                   const std::function<std::uint64_t()>& progress) {
  using Clock = std::chrono::steady_clock;
  constexpr int kSliceMs = 50;
  std::uint64_t last = progress();
  Clock::time_point lastChange = Clock::now();
  while (!pool.waitForDone(kSliceMs)) {
    const std::uint64_t now = progress();
    if (now != last) {
      last = now;
      lastChange = Clock::now();
    } else if (Clock::now() - lastChange >= stallLimit) {
      return false;
    }
  }
  return true;
}

}  // namespace zentorra::app
