#pragma once
// An asynchronous reader/writer turn for coroutines on the UI thread. Readers share the turn;
// a writer has it alone. Turns go first come, first served: a turn waits for every turn that asked
// before it and that it cannot share, so a writer is never starved by a stream of readers and
// turns cannot deadlock as long as no holder waits for a second turn.
//
// A turn that nothing earlier stands in the way of is taken at once, without suspending the
// coroutine, so work that overlaps nothing runs exactly as it would without the turn. A waiting
// coroutine is resumed through the event loop once the turns ahead of it have ended, or once the
// stop token given with it is stopped: the wait then ends in OperationCanceled and the turns
// behind it no longer wait for it.

#include <coroutine>
#include <memory>
#include <stop_token>

namespace zentorra::app {

class ReadWriteTurn {
 public:
  class Pass;
  class Awaiter;

  ReadWriteTurn();
  ~ReadWriteTurn();
  ReadWriteTurn(const ReadWriteTurn&) = delete;
  ReadWriteTurn& operator=(const ReadWriteTurn&) = delete;

  // co_await either for the Pass that holds the turn until it is destroyed.
  Awaiter Read(std::stop_token token = {});
  Awaiter Write(std::stop_token token = {});

 private:
  struct Turn;
  struct State;
  Awaiter Enter(bool writing, std::stop_token token);
  std::shared_ptr<State> state_;
};

// A turn, held (or, inside the Awaiter, still waiting); it ends when the Pass is destroyed, which
// lets the turns after it in.
class ReadWriteTurn::Pass {
 public:
  Pass(std::shared_ptr<State> state, std::shared_ptr<Turn> turn) noexcept;
  Pass(Pass&&) noexcept = default;
  Pass& operator=(Pass&&) = delete;
  ~Pass();

 private:
  friend class Awaiter;
  std::shared_ptr<State> state_;  // shared: the turn's owner may be gone when the Pass ends
  std::shared_ptr<Turn> turn_;
};

class ReadWriteTurn::Awaiter {
 public:
  Awaiter(Pass pass, std::stop_token token) noexcept : pass_(std::move(pass)), token_(std::move(token)) {}

  bool await_ready() const noexcept;
  void await_suspend(std::coroutine_handle<> waiting);
  Pass await_resume();

 private:
  // Gives the waiting turn up and resumes its coroutine through the event loop.
  struct GiveUp {
    std::weak_ptr<State> TurnState;
    std::weak_ptr<Turn> WaitingTurn;
    void operator()() const;
  };

  // Owns the turn while it waits, so a coroutine destroyed before its turn came leaves the queue.
  Pass pass_;
  std::stop_token token_;
  std::unique_ptr<std::stop_callback<GiveUp>> onStop_;  // while suspended; a pointer keeps the awaiter movable
};

}  // namespace zentorra::app
