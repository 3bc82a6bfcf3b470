#pragma once
// Pool work for the view model's operations: run a function on the program's own pool
// (WorkPool.h) and wait for it from a coroutine without blocking the UI thread; post values back to
// the UI thread in order.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

#include <QCoreApplication>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include "Engine/OperationCanceled.h"
#include "app/Foundation/FailureBoundary.h"
#include "app/Foundation/LifetimeToken.h"
#include "app/Foundation/WorkPool.h"

namespace zentorra::app {

// Runs `action` later on the UI thread, from its queue of posted events, behind everything posted
// there before; any thread may call it.
template <class Action>
void RunLaterOnUiThread(Action action) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action), Qt::QueuedConnection);
}

namespace detail {
// What a pool task left: its value or its failure, handed back whole so that the failure reaches
// the awaiting coroutine as the exception it was (QFuture would wrap it).
template <class R>
struct PoolOutcome {
  std::conditional_t<std::is_void_v<R>, std::monostate, std::optional<R>> Value;
  std::exception_ptr Failure;
};

// Resumes the awaiting coroutine from the UI thread's queue of posted events, behind everything
// posted before it.
struct ResumeBehindPostedEvents {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) const {
    RunLaterOnUiThread([waiting] { waiting.resume(); });
  }
  void await_resume() const noexcept {}
};

// Starts `work` on the program's pool unless `token` is stopped by the time it would begin.
template <class Work, class R = std::invoke_result_t<Work&>>
QFuture<PoolOutcome<R>> StartOnPool(Work work, std::stop_token token) {
  return QtConcurrent::run(&WorkPool(), [work = std::move(work), token]() mutable {
    PoolOutcome<R> outcome;
    try {
      ThrowIfCancellationRequested(token);
      if constexpr (std::is_void_v<R>) {
        work();
      } else {
        outcome.Value.emplace(work());
      }
    } catch (...) {
      outcome.Failure = std::current_exception();
    }
    return outcome;
  });
}

template <class R>
QCoro::Task<R> AwaitOutcome(QFuture<PoolOutcome<R>> future) {
  PoolOutcome<R> outcome = co_await future;
  // Work that ended before the wait began (or while it was being set up) resumes the wait at once,
  // ahead of the reports it queued for the UI thread, which the operation would then drop as late.
  // Resuming behind them delivers every report first, in order, whichever way the wait went.
  co_await ResumeBehindPostedEvents{};
  if (outcome.Failure) std::rethrow_exception(outcome.Failure);
  if constexpr (!std::is_void_v<R>) co_return std::move(*outcome.Value);
}
}  // namespace detail

// Runs `work` on the program's pool and resumes on the UI thread with its result or its
// exception. A stop requested before the task begins keeps `work` from running: the wait then ends
// in OperationCanceled.
//
// Trap: GCC 12 destroys a lambda temporary that stands inside a co_await expression twice. Name the
// work first and move it in: `auto work = [...] {...}; co_await RunOnPool(std::move(work));`.
template <class Work, class R = std::invoke_result_t<Work&>>
QCoro::Task<R> RunOnPool(Work work, std::stop_token token = {}) {
  return detail::AwaitOutcome<R>(detail::StartOnPool(std::move(work), std::move(token)));
}

namespace detail {
// Resumes the awaiting coroutine when the pool task ends or when `token` is stopped, whichever
// comes first, each time through the UI thread's event loop (so both arrive on one thread and
// only the first resumes).
template <class R>
class OutcomeOrStop {
 public:
  OutcomeOrStop(QFuture<PoolOutcome<R>> future, std::stop_token token)
      : future_(std::move(future)), token_(std::move(token)) {}

  bool await_ready() const noexcept { return future_.isFinished() || token_.stop_requested(); }
  void await_suspend(std::coroutine_handle<> waiting) {
    auto resume = std::make_shared<Resume>(waiting);
    onStop_ = std::make_unique<std::stop_callback<PostedResume>>(token_, PostedResume{resume});
    // Qt runs the continuation inside this call when the task has finished meanwhile; it only
    // posts, so the coroutine never resumes before await_suspend has returned.
    const PostedResume whenDone{resume};
    future_.then(QCoreApplication::instance(), [whenDone](const QFuture<PoolOutcome<R>>&) { whenDone(); });
  }
  // The outcome when the task has ended; OperationCanceled when the stop came first.
  PoolOutcome<R> await_resume() {
    onStop_.reset();
    if (!future_.isFinished()) throw OperationCanceled();
    return future_.result();
  }

 private:
  struct Resume {
    explicit Resume(std::coroutine_handle<> waiting) : Waiting(waiting) {}
    void Once() {
      if (const std::coroutine_handle<> waiting = std::exchange(Waiting, {})) waiting.resume();
    }
    std::coroutine_handle<> Waiting;
  };
  // Resumes the coroutine from the UI thread's event loop, wherever it is called from.
  struct PostedResume {
    std::shared_ptr<Resume> Target;
    void operator()() const {
      RunLaterOnUiThread([target = Target] { target->Once(); });
    }
  };

  QFuture<PoolOutcome<R>> future_;
  std::stop_token token_;
  std::unique_ptr<std::stop_callback<PostedResume>> onStop_;
};
}  // namespace detail

// Like RunOnPool, but a stop of `token` also ends the wait while `work` runs: the wait then ends in
// OperationCanceled at once, and `work` runs on unseen to its own end (it must own what it uses;
// its result is dropped). For work that may wait on a file system that never answers.
template <class Work, class R = std::invoke_result_t<Work&>>
QCoro::Task<R> RunOnPoolUntilStopped(Work work, std::stop_token token) {
  QFuture<detail::PoolOutcome<R>> future = detail::StartOnPool(std::move(work), token);
  detail::PoolOutcome<R> outcome = co_await detail::OutcomeOrStop<R>(std::move(future), std::move(token));
  co_await detail::ResumeBehindPostedEvents{};  // the reports it queued first, as in AwaitOutcome
  if (outcome.Failure) std::rethrow_exception(outcome.Failure);
  if constexpr (!std::is_void_v<R>) co_return std::move(*outcome.Value);
}

// A callback that any thread may call; each call runs `handler` on the UI thread, in the order of
// the calls, while both `owner` (the object the handler changes) and `operation` (the run the
// calls report on) are still alive there: calls that arrive after either has gone are dropped. It
// runs inside `boundary`, which the owner holds: the handler sets properties, and whatever their
// listeners throw stops there instead of crossing the event loop.
template <class T>
std::function<void(T)> PostToUiThread(LifetimeToken::Watcher owner, LifetimeToken::Watcher operation,
                                      FailureBoundary& boundary, std::function<void(T)> handler) {
  return [owner = std::move(owner), operation = std::move(operation), &boundary,
          handler = std::move(handler)](T value) {
    RunLaterOnUiThread([owner, operation, &boundary, handler, value] {
      if (owner.lock() && operation.lock()) boundary.Run([&] { handler(value); });
    });
  };
}

}  // namespace zentorra::app
