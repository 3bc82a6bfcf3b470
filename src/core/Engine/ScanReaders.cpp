#include "Engine/ScanReaders.h"

#include <tbb/info.h>

#include <algorithm>
#include <atomic>
#include <system_error>

#include "Platform/ProcessActivity.h"

namespace zentorra {
namespace {

// Long enough for a few dozen items even at a few milliseconds per read and the floor's readers,
// short enough that a scan of a share reaches its size within a second or so.
constexpr auto kInterval = std::chrono::milliseconds(50);

// Scans that size themselves and are running now: they share the process's cap.
std::atomic<int> g_sizingScans{0};

int Processors() { return std::max(1, tbb::info::default_concurrency()); }

}  // namespace

// oneTBB counts the processors of the affinity mask, where std::thread::hardware_concurrency()
// counts every processor of the machine.
int ScanReaders::DefaultFloor() { return 2 * Processors(); }

ScanReaders::ScanReaders(int fixedCount, std::function<std::int64_t()> itemsDone)
    : adaptive_(fixedCount <= 0),
      itemsDone_(std::move(itemsDone)),
      window_(adaptive_ ? DefaultFloor() : fixedCount, adaptive_ ? kProcessCap : fixedCount, Processors()),
      processors_(Processors()),
      size_(window_.Size()) {
  if (adaptive_) g_sizingScans.fetch_add(1, std::memory_order_relaxed);
  std::unique_lock lock(mutex_);
  intervalStart_ = Clock::now();
  intervalItems_ = itemsDone_ ? itemsDone_() : 0;
  intervalActivity_ = platform::ReadProcessActivity();
  StartReaders(lock);
  if (readers_.empty()) {
    lock.unlock();
    if (adaptive_) g_sizingScans.fetch_sub(1, std::memory_order_relaxed);
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "no thread could be started for the scan");
  }
}

ScanReaders::~ScanReaders() {
  {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return unfinished_ == 0; });
    stopping_ = true;
  }
  work_.notify_all();
  parked_.notify_all();
  for (std::thread& reader : readers_) reader.join();
  if (adaptive_) g_sizingScans.fetch_sub(1, std::memory_order_relaxed);
}

void ScanReaders::Push(std::unique_ptr<Job> job) {
  {
    std::lock_guard lock(mutex_);
    if (failure_) return;  // the job is destroyed unrun, after the lock
    jobs_.push_back(std::move(job));
    ++unfinished_;
  }
  work_.notify_one();
}

void ScanReaders::Wait() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return unfinished_ == 0; });
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

ScanConcurrency ScanReaders::Concurrency() const {
  std::lock_guard lock(mutex_);
  return ScanConcurrency{size_, peak_};
}

// Starts readers up to the window's size. The lock is let go while a thread starts (tens of
// microseconds each, and a window may grow by hundreds), so the other readers go on meanwhile; the
// caller is a reader whose job still counts as unfinished, so the owner cannot be ending the
// threads, and only one reader adjusts at a time (the interval restarts before the lock is let go).
void ScanReaders::StartReaders(std::unique_lock<std::mutex>& lock) {
  while (static_cast<int>(readers_.size()) < size_) {
    const int index = static_cast<int>(readers_.size());
    lock.unlock();
    std::thread reader;
    try {
      reader = std::thread([this, index] { ReaderLoop(index); });
    } catch (const std::system_error&) {
      // Out of threads or memory for their stacks: the readers running so far are the most there are.
    }
    lock.lock();
    if (!reader.joinable()) {
      window_.SetCap(static_cast<int>(readers_.size()));
      size_ = std::max(1, std::min(size_, static_cast<int>(readers_.size())));
      break;
    }
    readers_.push_back(std::move(reader));
  }
  peak_ = std::max(peak_, std::min(size_, static_cast<int>(readers_.size())));
  published_.store(size_, std::memory_order_relaxed);
}

void ScanReaders::AdjustWindow(std::unique_lock<std::mutex>& lock) {
  const Clock::time_point now = Clock::now();
  const std::int64_t items = itemsDone_ ? itemsDone_() : 0;
  const platform::ProcessActivity activity = platform::ReadProcessActivity();
  ReaderWindow::Interval interval;
  interval.Seconds = std::chrono::duration<double>(now - intervalStart_).count();
  interval.Items = items - intervalItems_;
  interval.ProcessorSeconds = activity.ProcessorSeconds - intervalActivity_.ProcessorSeconds;
  interval.Waits = activity.Waits - intervalActivity_.Waits;
  interval.ReadersIdled = readersIdled_;
  intervalStart_ = now;
  intervalItems_ = items;
  intervalActivity_ = activity;
  readersIdled_ = idle_ > 0;

  window_.SetCap(kProcessCap / std::max(1, g_sizingScans.load(std::memory_order_relaxed)));
  const int previous = size_;
  size_ = window_.Next(interval);
  published_.store(size_, std::memory_order_relaxed);
  if (size_ > previous) {
    StartReaders(lock);
    parked_.notify_all();
  }
}

void ScanReaders::ReaderLoop(int index) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopping_) return;
    if (index >= size_) {
      parked_.wait(lock);
      continue;
    }
    if (jobs_.empty()) {
      readersIdled_ = true;
      ++idle_;
      work_.wait(lock);
      --idle_;
      // A wake-up meant for a reader that may take jobs must not end with one that may not.
      if (index >= size_) work_.notify_one();
      continue;
    }
    std::unique_ptr<Job> job = std::move(jobs_.back());
    jobs_.pop_back();
    lock.unlock();

    std::vector<std::unique_ptr<Job>> dropped;
    try {
      job->Execute();
    } catch (...) {
      lock.lock();
      if (!failure_) failure_ = std::current_exception();
      dropped.swap(jobs_);
      unfinished_ -= dropped.size();
      lock.unlock();
    }
    // Outside the lock: a job's end can finish folders (their totals and child order).
    job.reset();
    dropped.clear();

    lock.lock();
    if (adaptive_ && Clock::now() - intervalStart_ >= kInterval) AdjustWindow(lock);
    if (--unfinished_ == 0) done_.notify_all();
  }
}

}  // namespace zentorra
