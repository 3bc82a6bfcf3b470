#pragma once
// Jobs for the oneTBB pool from one producer that must not run far ahead of them.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include <tbb/task_group.h>

namespace zentorra {

// Runs each added job once, on a pool thread or on the producer's, oldest first. At most `limit`
// jobs are waiting or running at any time: Add returns only below the limit, running waiting jobs
// itself meanwhile, so the producer never waits on a pool with no thread free. Jobs must not throw.
// Add and Wait are for the one producing thread.
class BoundedJobQueue {
 public:
  explicit BoundedJobQueue(std::size_t limit);
  ~BoundedJobQueue();  // waits for every job
  BoundedJobQueue(const BoundedJobQueue&) = delete;
  BoundedJobQueue& operator=(const BoundedJobQueue&) = delete;

  void Add(std::function<void()> job);

  // Returns once every job added so far has run.
  void Wait();

 private:
  // Runs the oldest waiting job, if any is left. Returns false when none was.
  bool RunOldest();

  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<std::function<void()>> waiting_;
  std::size_t outstanding_ = 0;  // waiting or running
  tbb::task_group group_;
};

}  // namespace zentorra
