#pragma once
// Keeps saves and comparisons of one tree apart. A save reads every node's two status fields while
// it writes the file, and a comparison writes them: run together, the file would hold some nodes
// as one comparison left them and the rest as the next one did. So on each tree, saves and
// comparisons take turns in the order they asked; a save shares a tree with other saves, a
// comparison with other comparisons.
//
// UI thread only. A turn that nothing earlier stands in the way of is taken at once, without
// suspending the coroutine, so an operation that overlaps nothing runs exactly as it would
// without the gate. A coroutine that has to wait is resumed through the event loop once every
// earlier turn in its way has ended. A turn waits only for turns that asked before it, so turns
// cannot deadlock; a wait lasts as long as the turns ahead of it that it cannot share, or until
// the stop token given with it is stopped: a canceled comparison does not wait for a save to end.

#include <coroutine>
#include <memory>
#include <stop_token>
#include <utility>
#include <vector>

#include "Models/AclNode.h"

namespace zentorra::app {

class TreeStatusGate {
 public:
  enum class Use { Saving, Comparing };
  class Pass;
  class Awaiter;

  TreeStatusGate();
  ~TreeStatusGate();
  TreeStatusGate(const TreeStatusGate&) = delete;
  TreeStatusGate& operator=(const TreeStatusGate&) = delete;

  // Asks for a turn on every tree in `trees`; co_await the result for the Pass. The caller holds
  // each tree (by its AclNodePtr) until the Pass has gone, so no other tree can take its address.
  // A stop of `token` (requested on the UI thread) before the turn is taken gives the turn up: the
  // co_await then ends in OperationCanceled, through the event loop too.
  Awaiter Enter(std::vector<const AclNode*> trees, Use use, std::stop_token token = {});

 private:
  struct Turn;
  struct State;
  std::shared_ptr<State> state_;
};

// A turn, held (or, inside the Awaiter, still waiting); it ends when the Pass is destroyed, which
// lets the turns after it in.
class TreeStatusGate::Pass {
 public:
  Pass(std::shared_ptr<State> state, std::shared_ptr<Turn> turn) noexcept;
  Pass(Pass&&) noexcept = default;
  Pass& operator=(Pass&&) = delete;
  ~Pass();

 private:
  friend class Awaiter;
  std::shared_ptr<State> state_;  // shared: the gate's owner may be gone when the turn ends
  std::shared_ptr<Turn> turn_;
};

class TreeStatusGate::Awaiter {
 public:
  Awaiter(Pass pass, std::stop_token token) noexcept : pass_(std::move(pass)), token_(std::move(token)) {}

  bool await_ready() const noexcept;
  void await_suspend(std::coroutine_handle<> waiting);
  Pass await_resume();

 private:
  // Gives the waiting turn up and resumes its coroutine through the event loop.
  struct GiveUp {
    std::weak_ptr<State> GateState;
    std::weak_ptr<Turn> WaitingTurn;
    void operator()() const;
  };

  // Owns the turn while it waits, so a coroutine destroyed before its turn came takes it out of the queue.
  Pass pass_;
  std::stop_token token_;
  std::unique_ptr<std::stop_callback<GiveUp>> onStop_;  // while suspended; a pointer keeps the awaiter movable
};

}  // namespace zentorra::app
