#pragma once
// Catches a hang without timing anything: unless disarmed within a generous time, the watchdog
// runs an action on a thread of its own that ends what the code under test waits for (a held
// pool task, a stalled mount, a stopped bus), so a test that would hang fails instead.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace zentorra::app::testing {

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

}  // namespace zentorra::app::testing
