#pragma once
// Work whose outcome nobody waits for, on purpose: a command started by a click, a change of view
// mode started by a setter, a row command whose failure the user is never told of. Such work shows
// what the user must know by itself (an operation in the status line); a failure that still
// escapes it would cross Qt's event loop, so it ends here, written to the log.

#include <utility>

#include <qcoro/qcorotask.h>

#include "app/Foundation/FailureText.h"

namespace zentorra::app {

// Waits for `task`; a failure that escapes it goes to the log.
inline QCoro::Task<> AwaitLoggingFailure(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    LogDroppedFailure("detached work", std::current_exception());
  }
}

// Lets `task` run on (it has already started and runs until its first wait); a failure that
// escapes it goes to the log.
inline void StartDetached(QCoro::Task<> task) { (void)AwaitLoggingFailure(std::move(task)); }

// Runs `work` now; a failure that escapes it goes to the log.
template <class Work>
void RunLoggingFailure(Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
  } catch (...) {
    LogDroppedFailure("row command", std::current_exception());
  }
}

}  // namespace zentorra::app
