#include "app/ViewModels/TreeStatusGate.h"

#include <algorithm>
#include <list>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

namespace zentorra::app {

struct TreeStatusGate::Turn {
  std::vector<const AclNode*> Trees;
  Use Kind = Use::Saving;
  bool Taken = false;
  std::coroutine_handle<> Waiting;  // the coroutine suspended until the turn is taken
};

struct TreeStatusGate::State {
  std::list<std::shared_ptr<Turn>> Queue;  // turns held and turns waiting, in the order they asked

  // Whether a turn that asked before `turn`, held or waiting, is of the other use on one of its trees.
  bool HasEarlierConflict(const Turn& turn) const {
    for (const std::shared_ptr<Turn>& earlier : Queue) {
      if (earlier.get() == &turn) return false;
      if (earlier->Kind == turn.Kind) continue;
      for (const AclNode* tree : turn.Trees)
        if (std::find(earlier->Trees.begin(), earlier->Trees.end(), tree) != earlier->Trees.end()) return true;
    }
    return false;
  }

  void Leave(const Turn& turn) {
    Queue.remove_if([&](const std::shared_ptr<Turn>& queued) { return queued.get() == &turn; });
    for (const std::shared_ptr<Turn>& waiting : Queue) {
      if (waiting->Taken || HasEarlierConflict(*waiting)) continue;
      waiting->Taken = true;
      // Resumed from the event loop, not from here: this runs while another operation's Pass is
      // destroyed, in the middle of that operation.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [weak = std::weak_ptr<Turn>(waiting)] {
            const std::shared_ptr<Turn> taken = weak.lock();
            if (taken && taken->Waiting) std::exchange(taken->Waiting, {}).resume();
          },
          Qt::QueuedConnection);
    }
  }
};

TreeStatusGate::TreeStatusGate() : state_(std::make_shared<State>()) {}

TreeStatusGate::~TreeStatusGate() = default;

TreeStatusGate::Awaiter TreeStatusGate::Enter(std::vector<const AclNode*> trees, Use use) {
  auto turn = std::make_shared<Turn>();
  turn->Trees = std::move(trees);
  turn->Kind = use;
  state_->Queue.push_back(turn);
  turn->Taken = !state_->HasEarlierConflict(*turn);
  return Awaiter(Pass(state_, std::move(turn)));
}

TreeStatusGate::Pass::Pass(std::shared_ptr<State> state, std::shared_ptr<Turn> turn) noexcept
    : state_(std::move(state)), turn_(std::move(turn)) {}

TreeStatusGate::Pass::~Pass() {
  if (turn_) state_->Leave(*turn_);
}

bool TreeStatusGate::Awaiter::await_ready() const noexcept { return pass_.turn_->Taken; }

void TreeStatusGate::Awaiter::await_suspend(std::coroutine_handle<> waiting) noexcept {
  pass_.turn_->Waiting = waiting;
}

}  // namespace zentorra::app
