#pragma once
// Whether the UI thread waited for something it must not wait for, found without timing anything.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include <QObject>
#include <QTimer>

namespace zentorra::app::testing {

// Unless disarmed within a generous time, runs an action on a thread of its own that ends what
// the code under test waits for (a held pool task, a stalled mount, a stopped bus), so a test that
// would hang fails instead.
class HangWatchdog {
 public:
  HangWatchdog(std::chrono::seconds patience, std::function<void()> unblock)
      : thread_([this, patience, unblock = std::move(unblock)] {
          std::unique_lock lock(mutex_);
          if (disarmed_.wait_for(lock, patience, [this] { return disarmedFlag_; })) return;
          fired_ = true;
          lock.unlock();
          unblock();
        }) {}
  ~HangWatchdog() { Disarm(); }
  HangWatchdog(const HangWatchdog&) = delete;
  HangWatchdog& operator=(const HangWatchdog&) = delete;

  // Stops the watchdog (waiting for its action if it has begun); returns whether it had fired,
  // that is whether the code under test hung.
  bool Disarm() {
    {
      std::lock_guard lock(mutex_);
      disarmedFlag_ = true;
    }
    disarmed_.notify_all();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable disarmed_;
  bool disarmedFlag_ = false;
  bool fired_ = false;
  std::thread thread_;
};

// Counts the turns of the event loop through a 10 ms timer while it lives.
class Heartbeat {
 public:
  Heartbeat() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { ++beats_; });
    timer_.start(10);
  }
  int Beats() const { return beats_; }

 private:
  QTimer timer_;
  int beats_ = 0;
};

}  // namespace zentorra::app::testing
