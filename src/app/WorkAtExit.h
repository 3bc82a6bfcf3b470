#pragma once
// What the program waits for once its window has closed, and for how long.
//
// Scans and comparisons only read, so they are canceled; a canceled scan stops waiting for pool
// work that may hang on a file system that no longer answers, so it ends at once. A save or export
// is the person's data: it finishes, for as long as the bytes it hands to its file keep moving.
// Only when no byte has been written for the stall limit (generous: long enough for the final
// flush of a large file to a slow disk) is the save taken to be stuck for good, and the wait gives
// up; the file it was to replace is left as it was, unless the save was rewriting it in place
// (a folder that refuses new files, platform::SaveFile), which leaves the new content's start over
// the old content.
//
// The wait only watches: the operations go on in the one main event loop, through which each
// resumes after its pool work, and the wait hears each end from the list and looks at the bytes
// written when its owner asks it to (every second).

#include <chrono>
#include <cstdint>
#include <functional>

#include "app/ViewModels/Operation.h"

namespace zentorra::app {

class WorkAtExit {
 public:
  using Clock = std::chrono::steady_clock;

  // `done` hears once how the wait ended: true when every operation has ended, false when it gave
  // up on a save or export whose bytes stood still for `stallLimit`.
  WorkAtExit(OperationList& operations, Clock::duration stallLimit, std::function<void(bool finished)> done);
  ~WorkAtExit();
  WorkAtExit(const WorkAtExit&) = delete;
  WorkAtExit& operator=(const WorkAtExit&) = delete;

  // Cancels every operation that can stop, then waits; ends at once when nothing runs.
  void Begin(Clock::time_point now);
  // One look at the bytes written so far, at `now`.
  void Look(Clock::time_point now);
  bool Ended() const noexcept { return ended_; }

 private:
  void End(bool finished);

  OperationList& operations_;
  Clock::duration stallLimit_;
  std::function<void(bool)> done_;
  SubscriptionId subscription_ = 0;
  std::uint64_t lastBytes_ = 0;
  Clock::time_point lastMove_;
  bool ended_ = false;
};

}  // namespace zentorra::app
