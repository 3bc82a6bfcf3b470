#pragma once
// Work whose outcome nobody waits for, on purpose: a command started by a click, a change of view
// mode started by a setter, a row command whose failure the user is never told of. Such work has
// reported what the user must know by itself (in the status line); a failure that still escapes
// it is dropped here, the one place that does so, since nothing may cross Qt's event loop.

#include <utility>

#include <qcoro/qcorotask.h>

namespace zentorra::app {

// Waits for `task` and drops its failure.
inline QCoro::Task<> AwaitDroppingFailure(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

// Lets `task` run on (it has already started and runs until its first wait) and drops its end.
inline void StartDetached(QCoro::Task<> task) { (void)AwaitDroppingFailure(std::move(task)); }

// Runs `work` now and drops its failure.
template <class Work>
void RunDroppingFailure(Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
  } catch (...) {
  }
}

}  // namespace zentorra::app
