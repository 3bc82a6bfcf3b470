/*
 * Each operation adds itself to a list state that it shares with its OperationList when it is
 * made, and takes itself out when it is destroyed. The list's queries (Empty, Busy, BytesWritten
 * and others) read that state. Because the state is shared, an operation that ends after its list
 * is gone still finds it. A busy counter tracks the operations that called ShowBusy, and
 * BusyChanged hears only the steps from 0 to 1 and from 1 to 0.
 */
#include "app/ViewModels/Operation.h"

#include <algorithm>
#include <utility>

#include "app/Foundation/FailureText.h"

namespace zentorra::app {

struct Operation::ListState {
  std::vector<Operation*> Running;  // in the order they began
  // The number of operations that have called ShowBusy and have not yet ended.
  int Busy = 0;
  std::function<void(bool)> BusyChanged;  // dropped with the list's owner
  ListenerList<> Ended;
};

Operation::Operation(OperationList& list, OperationKind kind) : list_(list.state_), kind_(kind) {
  list_->Running.push_back(this);
}

Operation::~Operation() {
  reports_.End();
  std::erase(list_->Running, this);
  try {
    // The count drops only for an operation that counted itself. For example, two busy ones take
    // it 2→1 silently and then 1→0, which sends false.
    if (busy_ && --list_->Busy == 0 && list_->BusyChanged) list_->BusyChanged(false);
    list_->Ended.Raise();
  } catch (...) {
    LogDroppedFailure("end of an operation", std::current_exception());  // a listener failed; the end stands
  }
}

void Operation::ShowBusy() {
  if (busy_) return;
  busy_ = true;
  // This is a post-increment, so only the first busy operation (0→1) sends true; a second one
  // (1→2) stays silent.
  if (list_->Busy++ == 0 && list_->BusyChanged) list_->BusyChanged(true);
}

std::shared_ptr<WrittenBytes> Operation::StartWriting() {
  // The counter is made once, and later calls return the same one, so the pool task and
  // BytesWritten read a single count.
  if (!written_) written_ = std::make_shared<WrittenBytes>(0);
  return written_;
}

const std::shared_ptr<const Operation::Records>& Operation::StartRecords(std::string targetLabel,
                                                                        std::string targetFolderName) {
  auto records = std::make_shared<Records>();
  records->TargetLabel = std::move(targetLabel);
  records->TargetFolderName = std::move(targetFolderName);
  records_ = std::move(records);
  return records_;
}

OperationList::OperationList(std::function<void(bool)> busyChanged) : state_(std::make_shared<Operation::ListState>()) {
  state_->BusyChanged = std::move(busyChanged);
}

// Operations may outlive the list. With the callback cleared, their ends still update the count
// and raise Ended but no longer call busyChanged.
OperationList::~OperationList() { state_->BusyChanged = nullptr; }

bool OperationList::Empty() const noexcept { return state_->Running.empty(); }

bool OperationList::Busy() const noexcept { return state_->Busy > 0; }

bool OperationList::HasCancelable() const noexcept {
  return std::ranges::any_of(state_->Running, [](const Operation* operation) { return operation->Cancelable(); });
}

void OperationList::Cancel() noexcept {
  // A stop may end a waiting turn at once, whose operation then leaves the list: stop a copy.
  const std::vector<Operation*> running = state_->Running;
  for (Operation* operation : running)
    if (operation->Cancelable()) operation->RequestStop();
}

std::uint64_t OperationList::BytesWritten() const noexcept {
  std::uint64_t total = 0;
  // Operations that never called StartWriting add 0.
  for (const Operation* operation : state_->Running) total += operation->BytesWritten();
  return total;
}

bool OperationList::AnyWritesFile() const noexcept {
  return std::ranges::any_of(state_->Running, [](const Operation* operation) { return operation->WritesFile(); });
}

SubscriptionId OperationList::SubscribeEnded(std::function<void()> handler) {
  return state_->Ended.Add(std::move(handler));
}

void OperationList::UnsubscribeEnded(SubscriptionId id) noexcept { state_->Ended.Remove(id); }

}  // namespace zentorra::app
