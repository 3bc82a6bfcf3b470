#include "app/Foundation/FailureBoundary.h"

#include "Helpers/TextFormat.h"
#include "Resources/AppStrings.h"
#include "app/Foundation/FailureText.h"

namespace zentorra::app {

void FailureBoundary::Report(const std::exception_ptr& failure, std::string_view format) noexcept {
  try {
    const std::string text = FormatMessage(format.empty() ? AppStrings::ErrorPrefix() : format, {Describe(failure)});
    if (sink_) sink_(text);
  } catch (...) {
    // The status line itself failed (a listener of it threw): the failure still leaves a trace.
    LogDroppedFailure("status line", failure);
  }
}

QCoro::Task<> FailureBoundary::Guarded(LifetimeToken::Watcher alive, FailureBoundary* boundary,
                                       QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    if (alive.lock()) boundary->Report(std::current_exception());
    else LogDroppedFailure("after its window closed", std::current_exception());
  }
}

}  // namespace zentorra::app
