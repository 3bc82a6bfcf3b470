#include "app/Foundation/Command.h"

#include "app/Foundation/Detached.h"

namespace zentorra::app {

void AsyncRelayCommand::Execute() { StartDetached(ExecuteAsync()); }

QCoro::Task<> AsyncRelayCommand::ExecuteAsync() {
  if (*running_) co_return;
  // The run may outlive this command; it keeps what it touches afterwards.
  auto running = running_;
  auto listeners = canExecuteChanged_;
  *running = true;
  listeners->Raise();
  // The operations show their own failures in the status line; anything else goes to the log.
  co_await AwaitLoggingFailure(operation_());
  *running = false;
  listeners->Raise();
}

}  // namespace zentorra::app
