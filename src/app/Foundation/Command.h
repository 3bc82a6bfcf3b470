#pragma once
// Commands that buttons bind to: execute, can-execute, and a can-execute-changed notification.

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "app/Foundation/ObservableObject.h"

namespace zentorra::app {

class Command {
 public:
  virtual ~Command() = default;
  virtual bool CanExecute() const = 0;
  virtual void Execute() = 0;

  SubscriptionId SubscribeCanExecuteChanged(std::function<void()> handler) {
    return canExecuteChanged_->Add(std::move(handler));
  }
  void UnsubscribeCanExecuteChanged(SubscriptionId id) noexcept { canExecuteChanged_->Remove(id); }

 protected:
  // Shared so that a run that outlives its command (a row dropped while its copy is pending) can
  // still tell whether anybody listens.
  std::shared_ptr<ListenerList<>> canExecuteChanged_ = std::make_shared<ListenerList<>>();
};

// A synchronous command that can always execute.
class RelayCommand final : public Command {
 public:
  explicit RelayCommand(std::function<void()> action) : action_(std::move(action)) {}
  bool CanExecute() const override { return true; }
  void Execute() override { action_(); }

 private:
  std::function<void()> action_;
};

// Runs an asynchronous operation; cannot execute while its own previous run is pending, and says
// so when a run starts and when it ends.
class AsyncRelayCommand final : public Command {
 public:
  explicit AsyncRelayCommand(std::function<QCoro::Task<>()> operation)
      : operation_(std::move(operation)) {}

  bool CanExecute() const override { return !*running_; }
  // Starts a run and returns at its first wait; does nothing while a run is pending.
  void Execute() override;
  // The same, for callers that want to wait for the run (tests); a failure of the run is logged.
  QCoro::Task<> ExecuteAsync();
  bool IsRunning() const noexcept { return *running_; }

 private:
  std::function<QCoro::Task<>()> operation_;
  std::shared_ptr<bool> running_ = std::make_shared<bool>(false);
};

}  // namespace zentorra::app
