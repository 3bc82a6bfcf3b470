#include "Helpers/BoundedJobQueue.h"

#include <algorithm>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace zentorra {
namespace {

// oneTBB hands a task to a worker inside libtbb, where ThreadSanitizer cannot see it: what the
// producer wrote before handing the task on would look unordered with what the task reads. These
// two marks tell it about the hand-over.
void MarkHandedOver([[maybe_unused]] void* queue) noexcept {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(queue);
#endif
}

void MarkTakenOver([[maybe_unused]] void* queue) noexcept {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(queue);
#endif
}

}  // namespace

BoundedJobQueue::BoundedJobQueue(std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {}

BoundedJobQueue::~BoundedJobQueue() { Wait(); }

void BoundedJobQueue::Add(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(job));
    ++outstanding_;
  }
  // One pool task per job; a task that finds the queue empty (the producer ran its job) just ends.
  MarkHandedOver(this);
  group_.run([this] {
    MarkTakenOver(this);
    RunOldest();
  });
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (outstanding_ < limit_) return;
      if (waiting_.empty()) {
        // Every outstanding job is running on the pool; one of them will finish.
        finished_.wait(lock, [this] { return outstanding_ < limit_; });
        return;
      }
    }
    RunOldest();
  }
}

void BoundedJobQueue::Wait() {
  while (RunOldest()) {
  }
  group_.wait();
  // Every job's end was recorded under the mutex, after the job ran.
  std::lock_guard lock(mutex_);
}

bool BoundedJobQueue::RunOldest() {
  std::function<void()> job;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) return false;
    job = std::move(waiting_.front());
    waiting_.pop_front();
  }
  job();
  {
    std::lock_guard lock(mutex_);
    --outstanding_;
  }
  finished_.notify_all();
  return true;
}

}  // namespace zentorra
