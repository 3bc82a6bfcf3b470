// The window that sizes a scan's readers, fed interval by interval.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/ReaderWindow.h"

namespace zentorra {
namespace {

constexpr int kFloor = 16;
constexpr int kProcessors = 8;

struct Step {
  double Rate;                  // items in a one-second interval
  int Expected;                 // the size the window answers with
  double ProcessorSeconds = 1;  // far below the 8 processors unless a case says otherwise
  bool Idled = false;
  double WaitsPerItem = 3;      // each item's reads wait, as on a share, unless a case says otherwise
};

struct Case {
  std::string Name;
  int Cap;
  std::vector<Step> Steps;
};

TEST(ReaderWindow, FollowsTheRateItMeasures) {
  const std::vector<Case> cases = {
      {"doubles while the rate follows, then stops at the cap",
       100,
       {{1000, 32}, {2000, 64}, {4000, 100}, {8000, 100}, {8000, 100}}},
      {"a probe that does not pay steps back and holds, longer after each failure",
       512,
       {{1000, 32}, {1900, 64}, {2000, 32},  // the probe to 64 gained too little
        {2000, 32}, {2000, 32},              // held for two intervals
        {2000, 64}, {2100, 32},              // measured, probed, failed again
        {2000, 32}, {2000, 32}, {2000, 32}, {2000, 32},  // held for four
        {2000, 64}, {4000, 128}}},           // the rate now follows: it grows again
      {"reads that do not wait (a local disk, cached): the window stays, however the rate moves",
       512,
       {{1000, 16, 1, false, 0.01}, {3000, 16, 1, false, 0.2}, {3000, 32}}},
      {"busy processors: the window stays",
       512,
       {{1000, 16, 7.0}, {1000, 16, 7.5}, {1000, 32, 2.0}}},
      {"intervals with idle readers prove nothing",
       512,
       {{1000, 16, 1, true}, {1000, 32}, {500, 32, 1, true}, {2000, 64}}},
      {"a window that found nothing to gain stays at the floor",
       512,
       {{1000, 32}, {1000, 16}, {1000, 16}, {1000, 16}, {1000, 32}, {1000, 16}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ReaderWindow window(kFloor, c.Cap, kProcessors);
    EXPECT_EQ(window.Size(), kFloor);
    for (std::size_t i = 0; i < c.Steps.size(); ++i) {
      const Step& step = c.Steps[i];
      ReaderWindow::Interval interval;
      interval.Seconds = 1;
      interval.Items = static_cast<std::int64_t>(step.Rate);
      interval.ProcessorSeconds = step.ProcessorSeconds;
      interval.ReadersIdled = step.Idled;
      interval.Waits = static_cast<std::int64_t>(step.WaitsPerItem * step.Rate);
      EXPECT_EQ(window.Next(interval), step.Expected) << "step " << i;
      EXPECT_EQ(window.Size(), step.Expected) << "step " << i;
    }
  }
}

TEST(ReaderWindow, CapSharedAnewKeepsTheFloor) {
  ReaderWindow window(kFloor, 512, kProcessors);
  ReaderWindow::Interval interval{1, 1000, 1, 3000, false};
  window.Next(interval);
  interval.Items = 2000;
  interval.Waits = 6000;
  window.Next(interval);
  ASSERT_EQ(window.Size(), 64);
  window.SetCap(40);  // another scan started
  EXPECT_EQ(window.Size(), 40);
  window.SetCap(4);   // far more scans than readers to share
  EXPECT_EQ(window.Size(), kFloor);
  window.SetCap(512);  // the others ended: the window grows by measuring again, not at once
  EXPECT_EQ(window.Size(), kFloor);

  // Nonsense figures (no time, no items) change nothing.
  for (const ReaderWindow::Interval& empty : {ReaderWindow::Interval{0, 100, 0, 300, false}, ReaderWindow::Interval{1, 0, 0, 0, false}})
    EXPECT_EQ(window.Next(empty), kFloor);
  EXPECT_EQ(ReaderWindow(0, 0, 0).Size(), 1);
}

}  // namespace
}  // namespace zentorra
