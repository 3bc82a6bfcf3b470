/*
 * Turns each measured interval into the reader count for the next one, cycling through measure,
 * probe and hold; SetCap clamps the size at any time and cuts a running probe short into a hold.
 */
#include "Engine/ReaderWindow.h"

#include <algorithm>

namespace zentorra {

// The floor is clamped first so the cap and the size can use it: (0, 0, 4) gives floor 1, cap 1,
// size 1.
ReaderWindow::ReaderWindow(int floor, int cap, int processors) noexcept
    : floor_(std::max(1, floor)), cap_(std::max(floor_, cap)), processors_(std::max(1, processors)), size_(floor_) {}

void ReaderWindow::SetCap(int cap) noexcept {
  cap_ = std::max(floor_, cap);
  if (size_ > cap_) {
    size_ = cap_;
    if (phase_ == Phase::Probe) StartHold();
  }
}

void ReaderWindow::StartHold() noexcept {
  phase_ = Phase::Hold;
  holdLeft_ = nextHold_;
  // Each failed probe doubles the next hold: 2, 4, 8, up to 64 intervals.
  nextHold_ = std::min(kLongestHold, nextHold_ * 2);
}

int ReaderWindow::Next(const Interval& interval) noexcept {
  if (phase_ == Phase::Hold) {
    if (--holdLeft_ <= 0) phase_ = Phase::Measure;
    return size_;
  }
  // Readers that waited for work say nothing about the window; neither does an empty interval.
  if (interval.ReadersIdled || interval.Seconds <= 0 || interval.Items <= 0) return size_;
  const double rate = static_cast<double>(interval.Items) / interval.Seconds;
  const bool processorsBusy = interval.ProcessorSeconds >= kBusyProcessors * processors_ * interval.Seconds;
  const bool readsWait = static_cast<double>(interval.Waits) >= kWaitsPerItem * static_cast<double>(interval.Items);

  if (phase_ == Phase::Probe) {
    if (rate < baselineRate_ * kGain) {
      size_ = sizeBeforeProbe_;
      StartHold();
      return size_;
    }
    nextHold_ = kFirstHold;  // the probe paid: the next failure starts the back-off afresh
  }
  baselineRate_ = rate;
  if (processorsBusy || !readsWait || size_ >= cap_) {
    phase_ = Phase::Measure;
    return size_;
  }
  sizeBeforeProbe_ = size_;
  // A size of 200 under a cap of 256 becomes 256, not 400.
  size_ = std::min(cap_, size_ * 2);
  phase_ = Phase::Probe;
  return size_;
}

}  // namespace zentorra
