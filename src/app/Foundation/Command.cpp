#include "app/Foundation/Command.h"

namespace zentorra::app {

QCoro::Task<> AsyncRelayCommand::ExecuteAsync() {
  if (*running_) co_return;
  // The run may outlive this command; it keeps what it touches afterwards.
  auto running = running_;
  auto listeners = canExecuteChanged_;
  *running = true;
  listeners->Raise();
  try {
    co_await operation_();
  } catch (...) {
    // The operations report their own failures; nothing may cross the event loop.
  }
  *running = false;
  listeners->Raise();
}

}  // namespace zentorra::app
