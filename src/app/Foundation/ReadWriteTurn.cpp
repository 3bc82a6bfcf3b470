#include "app/Foundation/ReadWriteTurn.h"

#include <list>
#include <utility>

#include "Engine/OperationCanceled.h"
#include "app/Foundation/PoolTask.h"

namespace zentorra::app {

struct ReadWriteTurn::Turn {
  bool Writing = false;
  bool Taken = false;
  std::coroutine_handle<> Waiting;  // the coroutine suspended until the turn is taken
};

struct ReadWriteTurn::State {
  std::list<std::shared_ptr<Turn>> Queue;  // turns held and turns waiting, in the order they asked

  // Whether a turn that asked before `turn`, held or waiting, cannot share with it.
  bool HasEarlierConflict(const Turn& turn) const {
    for (const std::shared_ptr<Turn>& earlier : Queue) {
      if (earlier.get() == &turn) return false;
      if (earlier->Writing || turn.Writing) return true;
    }
    return false;
  }

  void Leave(const Turn& turn) {
    Queue.remove_if([&](const std::shared_ptr<Turn>& queued) { return queued.get() == &turn; });
    for (const std::shared_ptr<Turn>& waiting : Queue) {
      if (waiting->Taken || HasEarlierConflict(*waiting)) continue;
      waiting->Taken = true;
      // Resumed from the event loop, not from here: this runs while another holder's Pass is
      // destroyed, in the middle of that holder's work.
      ResumeLater(waiting);
    }
  }

  static void ResumeLater(const std::shared_ptr<Turn>& turn) {
    RunLaterOnUiThread([weak = std::weak_ptr<Turn>(turn)] {
      const std::shared_ptr<Turn> resumed = weak.lock();
      if (resumed && resumed->Waiting) std::exchange(resumed->Waiting, {}).resume();
    });
  }
};

ReadWriteTurn::ReadWriteTurn() : state_(std::make_shared<State>()) {}

ReadWriteTurn::~ReadWriteTurn() = default;

ReadWriteTurn::Awaiter ReadWriteTurn::Read(std::stop_token token) { return Enter(false, std::move(token)); }

ReadWriteTurn::Awaiter ReadWriteTurn::Write(std::stop_token token) { return Enter(true, std::move(token)); }

ReadWriteTurn::Awaiter ReadWriteTurn::Enter(bool writing, std::stop_token token) {
  auto turn = std::make_shared<Turn>();
  turn->Writing = writing;
  state_->Queue.push_back(turn);
  turn->Taken = !state_->HasEarlierConflict(*turn);
  return Awaiter(Pass(state_, std::move(turn)), std::move(token));
}

ReadWriteTurn::Pass::Pass(std::shared_ptr<State> state, std::shared_ptr<Turn> turn) noexcept
    : state_(std::move(state)), turn_(std::move(turn)) {}

ReadWriteTurn::Pass::~Pass() {
  if (turn_) state_->Leave(*turn_);
}

bool ReadWriteTurn::Awaiter::await_ready() const noexcept {
  return pass_.turn_->Taken || token_.stop_requested();
}

void ReadWriteTurn::Awaiter::await_suspend(std::coroutine_handle<> waiting) {
  pass_.turn_->Waiting = waiting;
  onStop_ = std::make_unique<std::stop_callback<GiveUp>>(token_, GiveUp{pass_.state_, pass_.turn_});
}

ReadWriteTurn::Pass ReadWriteTurn::Awaiter::await_resume() {
  onStop_.reset();
  // A turn resumed untaken was stopped before it came; its Pass leaves the queue with this awaiter.
  if (!pass_.turn_->Taken) throw OperationCanceled();
  return std::move(pass_);
}

void ReadWriteTurn::Awaiter::GiveUp::operator()() const {
  const std::shared_ptr<State> state = TurnState.lock();
  const std::shared_ptr<Turn> turn = WaitingTurn.lock();
  if (!state || !turn || turn->Taken) return;  // a turn already taken goes on; its work sees the stop
  State::ResumeLater(turn);
  state->Leave(*turn);  // out of the queue now, so the turns behind it need not wait for it
}

}  // namespace zentorra::app
