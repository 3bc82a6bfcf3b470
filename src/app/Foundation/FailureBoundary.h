#pragma once
// Where the program's code is entered from Qt's event loop: binding writes, selection hooks,
// expansion, button clicks, and the progress reports that pool threads queue for the view model.
// A C++ exception must never cross the event loop (Qt ends the process), so each entry runs its
// work through Run, which shows a failure as "Error: {0}" in the status line and goes on.

#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace zentorra::app {

class FailureBoundary {
 public:
  // Shows the finished "Error: ..." text (in the status line).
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

  // Shows the failure that `failure` holds; never throws.
  void Report(const std::exception_ptr& failure) noexcept;

 private:
  Sink sink_;
};

}  // namespace zentorra::app
