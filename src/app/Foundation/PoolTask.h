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
  QFuture<detail::PoolOutcome<R>> future =
      QtConcurrent::run(&WorkPool(), [work = std::move(work), token]() mutable {
        detail::PoolOutcome<R> outcome;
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
  return detail::AwaitOutcome<R>(std::move(future));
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
