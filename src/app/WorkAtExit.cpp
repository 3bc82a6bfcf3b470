#include "app/WorkAtExit.h"

#include <QEventLoop>
#include <QTimer>

#include "app/ViewModels/MainWindowViewModel.h"

namespace zentorra::app {

bool FinishWorkBeforeExit(MainWindowViewModel* model, QThreadPool& pool, std::chrono::milliseconds stuckAfter,
                          const std::function<std::uint64_t()>& progress) {
  if (model) model->Cancel();
  const auto writing = [model] { return model && model->IsWritingFiles(); };
  // An operation ends on the UI thread after its pool work: its last step runs too.
  const auto operating = [model] { return model && model->IsScanning(); };
  const auto finished = [&] { return !writing() && !operating() && pool.waitForDone(0); };
  // Only a save or export counts its progress; once none runs, the count stands still.
  const auto writeProgress = [&]() -> std::uint64_t { return writing() ? progress() : 0; };
  return RunEventsUntil(finished, stuckAfter, writeProgress);
}

bool RunEventsUntil(const std::function<bool()>& finished, std::chrono::milliseconds stallLimit,
                    const std::function<std::uint64_t()>& progress) {
  using Clock = std::chrono::steady_clock;
  constexpr int kSliceMs = 50;
  std::uint64_t last = progress();
  Clock::time_point lastChange = Clock::now();
  while (!finished()) {
    QEventLoop slice;
    QTimer::singleShot(kSliceMs, &slice, &QEventLoop::quit);
    slice.exec();
    const std::uint64_t now = progress();
    if (now != last) {
      last = now;
      lastChange = Clock::now();
    } else if (Clock::now() - lastChange >= stallLimit) {
      return false;
    }
  }
  return true;
}

}  // namespace zentorra::app
