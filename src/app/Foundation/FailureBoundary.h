#pragma once
// The one route by which a failure reaches the person: the status line. Entries from Qt's event
// loop (binding writes, selection hooks, expansion, clicks, the progress reports that pool threads
// queue) run their work through Run, and operations end their failures through Report with their
// own text ("Save error: {0}", ...). A C++ exception must never cross the event loop (Qt ends the
// process), so nothing passes a boundary.

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <qcoro/qcorotask.h>

#include "app/Foundation/LifetimeToken.h"

namespace zentorra::app {

class FailureBoundary {
 public:
  // Shows the finished text (in the status line).
  using Sink = std::function<void(const std::string&)>;

  explicit FailureBoundary(Sink sink) : sink_(std::move(sink)) {}

  template <class Action>
  void Run(Action&& action) noexcept {
    try {
      std::forward<Action>(action)();
    } catch (...) {
      Report(std::current_exception());
    }
  }

  // Awaits `task`, which the caller started; a failure that escapes it is reported here, or
  // written to the log when this boundary has gone meanwhile (a window closed while its picker
  // was open).
  QCoro::Task<> Guard(QCoro::Task<> task) { return Guarded(alive_.Watch(), this, std::move(task)); }

  // Shows `failure` in `format`, whose "{0}" gets the failure's message ("Error: {0}" when none
  // is given); never throws.
  void Report(const std::exception_ptr& failure, std::string_view format = {}) noexcept;

 private:
  static QCoro::Task<> Guarded(LifetimeToken::Watcher alive, FailureBoundary* boundary, QCoro::Task<> task);

  Sink sink_;
  LifetimeToken alive_;
};

}  // namespace zentorra::app
