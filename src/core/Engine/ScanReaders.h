#pragma once
// The threads that do a scan's reads: as many as its ReaderWindow finds the file system rewards.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "Engine/ReaderWindow.h"
#include "Platform/ProcessActivity.h"

namespace zentorra {

// What a scan's readers settled on, for the benchmark.
struct ScanConcurrency {
  int Readers = 0;      // the window's size when the scan ended
  int PeakReaders = 0;  // the most readers the scan ran at once
};

// Runs the jobs of one scan on threads of its own, newest job first (depth first, so the jobs
// waiting stay about as many as the tree is deep times its width, not the whole tree). Readers
// block in the file system for most of their time, which is why they are plain threads and not
// oneTBB workers: a blocked reader holds nothing that processor-bound work elsewhere in the program
// needs, and there may be hundreds of them.
//
// A fixed count runs exactly that many readers. Otherwise a ReaderWindow sizes them from the items
// per second (`itemsDone` counts them), with the scan's floor and a cap that the process's running
// scans share: two scans at once (source and destination) get half the cap each.
//
// A job that throws ends the run: the jobs still waiting are destroyed without running and Wait
// rethrows the first exception. Run may be called from jobs and from the owner; Wait only by the
// owner, once all its own Run calls are done.
class ScanReaders {
 public:
  ScanReaders(int fixedCount, std::function<std::int64_t()> itemsDone);
  ~ScanReaders();  // waits for the jobs, then ends the threads
  ScanReaders(const ScanReaders&) = delete;
  ScanReaders& operator=(const ScanReaders&) = delete;

  template <typename Function>
  void Run(Function&& job) {
    Push(std::make_unique<JobOf<std::decay_t<Function>>>(std::forward<Function>(job)));
  }

  // Returns once every job has run (or been dropped after an exception); rethrows the first one.
  void Wait();

  ScanConcurrency Concurrency() const;

  // The readers that may take jobs now; any thread may ask.
  int Size() const noexcept { return published_.load(std::memory_order_relaxed); }

  // The most readers all scans of the process run together once they have grown: 256 reads in
  // flight cover a share several milliseconds away, and past that the scans measured slower, not
  // faster (the threads contend for the job list and the processors, and each costs a stack and a
  // reader's state).
  static constexpr int kProcessCap = 256;
  // The readers of a scan that sizes itself, before it has measured anything: twice the processors,
  // which keeps a local disk's processors busy.
  static int DefaultFloor();

 private:
  struct Job {
    virtual ~Job() = default;
    virtual void Execute() = 0;
  };
  template <typename F>
  struct JobOf final : Job {
    explicit JobOf(F&& f) : Function(std::move(f)) {}
    explicit JobOf(const F& f) : Function(f) {}
    void Execute() override { Function(); }
    F Function;
  };

  void Push(std::unique_ptr<Job> job);
  void ReaderLoop(int index);
  void AdjustWindow(std::unique_lock<std::mutex>& lock);
  void StartReaders(std::unique_lock<std::mutex>& lock);

  const bool adaptive_;
  std::function<std::int64_t()> itemsDone_;
  ReaderWindow window_;
  int processors_;

  mutable std::mutex mutex_;
  std::condition_variable work_;    // readers below the window's size wait here for a job
  std::condition_variable parked_;  // readers at or above it wait here for the window to grow
  std::condition_variable done_;    // the owner waits here for the last job
  std::vector<std::unique_ptr<Job>> jobs_;  // guarded by mutex_; the newest at the back
  std::size_t unfinished_ = 0;              // guarded: waiting or running
  int size_;                                // guarded: readers with a lower index may take jobs
  std::atomic<int> published_{0};           // size_, for Size()
  int peak_ = 0;                            // guarded
  bool stopping_ = false;                   // guarded
  bool readersIdled_ = false;               // guarded: some reader waited for a job in this interval
  int idle_ = 0;                            // guarded: readers waiting for a job now
  std::exception_ptr failure_;              // guarded
  std::vector<std::thread> readers_;        // only the thread holding mutex_ starts readers

  using Clock = std::chrono::steady_clock;
  Clock::time_point intervalStart_;  // guarded
  std::int64_t intervalItems_ = 0;   // guarded: itemsDone_ when the interval began
  platform::ProcessActivity intervalActivity_;  // guarded: the process's when it began
};

}  // namespace zentorra
