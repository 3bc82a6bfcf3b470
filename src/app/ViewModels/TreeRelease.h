#pragma once
// Dropping a replaced snapshot or difference list without holding the UI thread.

#include <memory>
#include <utility>

#include <QtConcurrent/QtConcurrentRun>

#include "Platform/Memory.h"
#include "app/Foundation/WorkPool.h"

namespace zentorra::app {

// Drops this reference on a thread of the program's pool. When it is the last one, that thread
// frees the tree or list — a million nodes or rows take a few hundred milliseconds to free, far
// longer than a frame — and then gives the freed memory back to the system, which the C library
// would otherwise keep.
template <class T>
void ReleaseOffUiThread(std::shared_ptr<T> object) {
  if (!object) return;
  (void)QtConcurrent::run(&WorkPool(), [object = std::move(object)]() mutable {
    const bool last = object.use_count() == 1;  // only a hint: it skips a trim when nothing was freed
    object.reset();
    if (last) platform::ReturnFreedMemory();
  });
}

// Holds a reference for as long as it lives, then drops it as ReleaseOffUiThread does: the tree an
// operation replaces, kept until the rows that still show it are gone too.
template <class T>
class ReleasedOffUiThread {
 public:
  explicit ReleasedOffUiThread(std::shared_ptr<T> object) noexcept : object_(std::move(object)) {}
  ~ReleasedOffUiThread() { ReleaseOffUiThread(std::move(object_)); }
  ReleasedOffUiThread(const ReleasedOffUiThread&) = delete;
  ReleasedOffUiThread& operator=(const ReleasedOffUiThread&) = delete;

 private:
  std::shared_ptr<T> object_;
};

}  // namespace zentorra::app
