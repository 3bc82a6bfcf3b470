#pragma once
// How many reads a scan keeps in flight: found by trying, the way a congestion window finds what a
// network path carries.

#include <cstdint>

namespace zentorra {

// Each reader of a scan does one blocking read at a time, so the number of readers is the number of
// reads in flight. On a local disk the processors set the pace and the floor (twice the processors)
// already keeps them busy; on a network share every read waits a round trip and the pace grows with
// the readers until the share, the processors or the cap stops it. Neither is known beforehand, and
// one tree can hold both (a share mounted inside a local tree), so the window is measured, not guessed:
//
//   measure  one interval at the current size gives the baseline rate;
//   probe    the size doubles; if the next interval's rate beats the baseline by kGain it is kept and
//            the probe goes on from there, otherwise the size steps back and the window holds;
//   hold     a few intervals, twice as many after each failed probe, then it measures again, so a
//            scan that moves from a local part into a share (or back) finds its new size.
//
// No probe starts while the reads do not wait (a local disk with the tree in the kernel's caches:
// more threads would only take processor time from others, which a busy machine rewards with a
// rate that proves nothing), nor while the processors are already busy (a growing scan would only
// queue behind itself); an interval with idle readers proves nothing (the tree, not the window, is
// then the limit), so it is skipped. Pure arithmetic: the caller measures.
class ReaderWindow {
 public:
  // What the readers did over one interval.
  struct Interval {
    double Seconds = 0;
    std::int64_t Items = 0;         // items finished in the interval
    double ProcessorSeconds = 0;    // processor time the process used in the interval
    std::int64_t Waits = 0;         // times a thread of the process gave up its processor to wait
    bool ReadersIdled = false;      // some reader waited for work
  };

  // `floor` readers always (at least 1); never more than `cap` (at least the floor). `processors`
  // is what the process may run on.
  ReaderWindow(int floor, int cap, int processors) noexcept;

  int Size() const noexcept { return size_; }
  int Floor() const noexcept { return floor_; }

  // Lowers (or raises) the cap, e.g. when another scan starts or ends and the process's readers are
  // shared anew; the size follows at once when it is above it. Never below the floor.
  void SetCap(int cap) noexcept;

  // Takes one interval's figures; returns the size for the next interval.
  int Next(const Interval& interval) noexcept;

  static constexpr double kGain = 1.15;          // a probe must beat the baseline rate by this much
  static constexpr double kBusyProcessors = 0.85;  // of `processors` in use: no probe
  static constexpr double kWaitsPerItem = 0.5;     // fewer waits than this per item: no probe
  static constexpr int kFirstHold = 2;           // intervals held after the first failed probe
  static constexpr int kLongestHold = 64;

 private:
  enum class Phase { Measure, Probe, Hold };

  void StartHold() noexcept;

  int floor_;
  int cap_;
  int processors_;
  int size_;
  Phase phase_ = Phase::Measure;
  int sizeBeforeProbe_ = 0;
  double baselineRate_ = 0;
  int holdLeft_ = 0;
  int nextHold_ = kFirstHold;
};

}  // namespace zentorra
