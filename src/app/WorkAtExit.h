#pragma once
// What the program waits for once its window has closed, and for how long.
//
// Scans and comparisons only read, so they are canceled. A save or export is the person's data:
// it finishes, for as long as it keeps making progress. Anything else still on the pool (a scan
// winding down, a load) is given `stuckAfter` once nothing is being written. A worker whose
// progress has stood still that long is taken to be stuck in a call that may never return (a
// hung mount), and the wait gives up on it.
//
// The event loop runs meanwhile, in short slices: an operation's coroutine resumes through it after
// its pool work, and so does a save whose turn comes once a canceled comparison has ended.

#include <chrono>
#include <cstdint>
#include <functional>

#include <QThreadPool>

namespace zentorra::app {

class MainWindowViewModel;

// Cancels `model`'s scans and comparisons and waits as above for its saves and exports, for the
// last steps of its operations (IsScanning) and for `pool`; `progress` is read as
// platform::WorkProgressCount is. Returns whether everything ended; false leaves a stuck worker behind,
// which the caller must not wait for (destructors would join it).
bool FinishWorkBeforeExit(MainWindowViewModel* model, QThreadPool& pool, std::chrono::milliseconds stuckAfter,
                          const std::function<std::uint64_t()>& progress);

// Runs the event loop in slices until `finished()` holds; gives up once `progress()` has read the
// same value for `stallLimit`. Returns whether `finished()` came true.
bool RunEventsUntil(const std::function<bool()>& finished, std::chrono::milliseconds stallLimit,
                    const std::function<std::uint64_t()>& progress);

}  // namespace zentorra::app
