#pragma once
// A token that lives exactly as long as what owns it, and the watchers that outlive it.
//
// Work that is not awaited, or that arrives later through the event loop (a change of view mode
// started by a setter, a progress report queued by a pool thread), holds a watcher and checks it
// before it touches its owner: the owner, or the operation the reports belong to, may have ended.

#include <memory>

namespace zentorra::app {

class LifetimeToken {
 public:
  using Watcher = std::weak_ptr<const void>;

  LifetimeToken() = default;
  LifetimeToken(const LifetimeToken&) = delete;
  LifetimeToken& operator=(const LifetimeToken&) = delete;

  // A watcher that reads as expired once this token has ended or is destroyed.
  Watcher Watch() const noexcept { return alive_; }
  // Ends the token before its owner goes (watchers then read as expired).
  void End() noexcept { alive_.reset(); }

 private:
  std::shared_ptr<const char> alive_ = std::make_shared<const char>();
};

}  // namespace zentorra::app
