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
  explicit State(ByteSource& from) : source(from) {
    for (std::size_t i = 0; i < kBuffers; ++i) empty.push_back(std::make_unique<char[]>(kBufferSize));
  }

  ByteSource& source;

  std::mutex mutex;
  std::condition_variable canFill;  // an empty buffer is back, or the reader stops
  std::condition_variable canTake;  // a filled buffer is ready, or the source has ended
  std::vector<std::unique_ptr<char[]>> empty;
  std::deque<Filled> ready;
  bool sourceEnded = false;     // nothing more will be added to `ready`
  std::exception_ptr failure;   // how the source ended, when it failed
  bool stopping = false;

  // The caller's side: the buffer being taken from.
  Filled current;
  std::size_t taken = 0;

  std::thread thread;

  void Fill() {
    for (;;) {
      std::unique_ptr<char[]> buffer;
      {
        std::unique_lock lock(mutex);
        canFill.wait(lock, [&] { return stopping || !empty.empty(); });
        if (stopping) return;
        buffer = std::move(empty.back());
        empty.pop_back();
      }
      // Large buffers: the source yields what it has per call, so gather until full or ended.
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
      if (ended) return;
    }
  }
};

ReadAheadSource::ReadAheadSource(ByteSource& source) : state_(std::make_unique<State>(source)) {
  State& s = *state_;
  s.thread = std::thread([&s] { s.Fill(); });
}

ReadAheadSource::~ReadAheadSource() {
  State& s = *state_;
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
