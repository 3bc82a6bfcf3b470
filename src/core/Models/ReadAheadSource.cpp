#include "Models/ReadAheadSource.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace zentorra {
namespace {

struct Filled {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
};

}  // namespace

struct ReadAheadSource::State {
  explicit State(ByteSource& from) : source(from) {}

  ByteSource& source;

  std::mutex mutex;
  std::condition_variable canFill;  // an empty buffer is back, or the reader stops
  std::condition_variable canTake;  // a filled buffer is ready, or the source has ended
  std::vector<std::unique_ptr<char[]>> empty;
  std::size_t buffers = 0;  // made so far; at most kBuffers, made only when all are in use
  std::deque<Filled> ready;
  bool sourceEnded = false;     // nothing more will be added to `ready`
  std::exception_ptr failure;   // how the source ended, when it failed
  bool stopping = false;

  // The caller's side: the buffer being taken from.
  Filled current;
  std::size_t taken = 0;
  bool started = false;  // the first buffer has been filled

  std::thread thread;

  // A buffer to fill, made when none is free and fewer than kBuffers exist; null when the reader
  // stops. Called with `lock` held.
  std::unique_ptr<char[]> TakeEmpty(std::unique_lock<std::mutex>& lock) {
    if (empty.empty() && buffers < kBuffers) {
      ++buffers;
      return std::make_unique_for_overwrite<char[]>(kBufferSize);
    }
    canFill.wait(lock, [&] { return stopping || !empty.empty(); });
    if (stopping) return nullptr;
    std::unique_ptr<char[]> buffer = std::move(empty.back());
    empty.pop_back();
    return buffer;
  }

  // Fills `buffer` from the source and hands it over. Returns false once the source has ended.
  bool FillOne(std::unique_ptr<char[]> buffer) {
    // The source yields what it has per call, so gather until the buffer is full or the source ends.
    std::size_t size = 0;
    bool ended = false;
    std::exception_ptr error;
    try {
      while (size < kBufferSize) {
        const std::size_t n = source.Read(buffer.get() + size, kBufferSize - size);
        if (n == 0) {
          ended = true;
          break;
        }
        size += n;
      }
    } catch (...) {
      error = std::current_exception();
      ended = true;
    }
    {
      std::lock_guard lock(mutex);
      if (size != 0)
        ready.push_back(Filled{std::move(buffer), size});
      else
        empty.push_back(std::move(buffer));
      if (ended) {
        sourceEnded = true;
        failure = error;
      }
    }
    canTake.notify_one();
    return !ended;
  }

  void FillAhead() {
    for (;;) {
      std::unique_ptr<char[]> buffer;
      {
        std::unique_lock lock(mutex);
        buffer = TakeEmpty(lock);
      }
      if (!buffer || !FillOne(std::move(buffer))) return;
    }
  }

  // The first buffer is filled on the caller's thread: a text that fits in it (most snapshots of
  // small trees) never starts a thread.
  void Start() {
    started = true;
    std::unique_ptr<char[]> first;
    {
      std::unique_lock lock(mutex);
      first = TakeEmpty(lock);
    }
    if (FillOne(std::move(first))) thread = std::thread([this] { FillAhead(); });
  }
};

ReadAheadSource::ReadAheadSource(ByteSource& source) : state_(std::make_unique<State>(source)) {}

ReadAheadSource::~ReadAheadSource() {
  State& s = *state_;
  if (!s.thread.joinable()) return;
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
  }
  s.canFill.notify_one();
  s.thread.join();
}

std::size_t ReadAheadSource::Read(char* buffer, std::size_t capacity) {
  State& s = *state_;
  if (capacity == 0) return 0;
  if (!s.started) s.Start();
  for (;;) {
    if (s.taken < s.current.size) {
      const std::size_t n = std::min(capacity, s.current.size - s.taken);
      std::memcpy(buffer, s.current.data.get() + s.taken, n);
      s.taken += n;
      return n;
    }
    std::unique_lock lock(s.mutex);
    if (s.current.data) {
      s.empty.push_back(std::move(s.current.data));
      s.canFill.notify_one();
    }
    s.current = Filled{};
    s.taken = 0;
    s.canTake.wait(lock, [&] { return !s.ready.empty() || s.sourceEnded; });
    if (!s.ready.empty()) {
      s.current = std::move(s.ready.front());
      s.ready.pop_front();
      continue;
    }
    if (s.failure) std::rethrow_exception(std::exchange(s.failure, nullptr));
    return 0;
  }
}

}  // namespace zentorra
