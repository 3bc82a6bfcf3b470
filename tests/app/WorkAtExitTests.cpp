// The wait at the program's end, driven by a save whose writes go on or stand still on command
// and by a clock the test sets, so nothing here races the wall clock.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <semaphore>

#include <QTest>

#include "../core/CultureGuard.h"
#include "Models/SnapshotFile.h"
#include "OperationTestSupport.h"
#include "Platform/Linux/FileSavingTesting.h"
#include "Resources/AppStrings.h"
#include "StalledMount.h"
#include "app/WorkAtExit.h"

namespace zentorra::app::testing {
namespace {

using namespace std::chrono_literals;
using zentorra::test::CultureGuard;
using Clock = WorkAtExit::Clock;

// Holds every write of every save at its start until the test lets it through, one at a time.
class WriteGate {
 public:
  WriteGate() {
    platform::testing::SetBeforeEachWriteForTesting([this] { permits_.acquire(); });
  }
  ~WriteGate() {
    permits_.release(1 << 20);  // whatever still waits goes on
    WorkPool().waitForDone();
    platform::testing::SetBeforeEachWriteForTesting({});
  }
  void LetOneThrough() { permits_.release(); }

 private:
  std::counting_semaphore<1 << 30> permits_{0};
};

class ExitWait : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    MakeWideTree(temp_ / "src", 30, 300);  // a snapshot of many writes
    ScanSource(model_, temp_ / "src");
  }

  // Lets the save write once more and waits until the bytes show it.
  void WriteOnce(WriteGate& gate) {
    const std::uint64_t before = model_.Operations().BytesWritten();
    gate.LetOneThrough();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_.Operations().BytesWritten() > before; }, 20000));
  }

  CultureGuard culture_{"en-US"};
  TempFolder temp_;
  MainWindowViewModel model_;
};

// The wait lasts while the save hands bytes to its file, however long that takes, gives up once
// they have stood still for the stall limit, and not a moment before.
TEST_F(ExitWait, ASaveIsWaitedForWhileItWritesAndGivenUpOnceItsBytesStandStill) {
  std::optional<bool> ended;
  std::optional<QCoro::Task<>> save;
  {
    WriteGate gate;
    save.emplace(model_.SaveDataAsync(temp_ / "saved.json.gz"));
    WorkAtExit wait(model_.Operations(), 10s, [&](bool finished) { ended = finished; });
    const Clock::time_point start = Clock::now();
    wait.Begin(start);
    wait.Look(start + 9s);
    EXPECT_FALSE(ended) << "given up before the stall limit";
    Clock::time_point now = start + 9s;
    for (int write = 0; write < 3; ++write) {  // three writes, each after most of a stall limit
      WriteOnce(gate);
      now += 9s;
      wait.Look(now);
      EXPECT_FALSE(ended) << "given up on a save that writes";
    }
    wait.Look(now + 9s);
    EXPECT_FALSE(ended);
    wait.Look(now + 10s);
    EXPECT_EQ(ended, false);  // given up: the operation still runs
    EXPECT_TRUE(model_.Operations().AnyWritesFile());
  }
  WaitFor(std::move(*save));
  EXPECT_EQ(model_.StatusMessage(), AppStrings::StatusSaveComplete());
}

// A save that ends is the end of the wait: every operation has ended.
TEST_F(ExitWait, EndsOnceTheLastOperationHasEnded) {
  const std::string path = temp_ / "saved.json.gz";
  auto save = model_.SaveDataAsync(path);
  EXPECT_EQ(RunExitRoad(model_, 10s), true);
  EXPECT_TRUE(model_.Operations().Empty());
  EXPECT_EQ(model_.StatusMessage(), AppStrings::StatusSaveComplete());
  EXPECT_EQ(LoadSnapshot(path)->FileCount, model_.RootData()->FileCount);
  WaitFor(std::move(save));

  // With nothing under way, the wait ends at once.
  std::optional<bool> ended;
  WorkAtExit idle(model_.Operations(), 10s, [&](bool finished) { ended = finished; });
  idle.Begin(Clock::now());
  EXPECT_EQ(ended, true);
}

// Scans and comparisons are canceled, and a scan whose folder check or reading waits on a mount
// that never answers stops waiting for it: the wait ends at once.
TEST_F(ExitWait, CancelsScansEvenOnAMountThatNeverAnswers) {
  zentorra::test::StalledMount mount(2min);
  if (!mount.Available()) GTEST_SKIP() << mount.UnavailableReason();
  model_.SetSourceFolderPath(mount.Folder());
  auto stalledScan = model_.ScanSourceAsync();
  model_.SetDestFolderPath(temp_ / "src");
  auto comparison = model_.CompareAsync();

  EXPECT_EQ(RunExitRoad(model_, 10min), true);
  EXPECT_TRUE(model_.Operations().Empty());
  WaitFor(std::move(stalledScan));
  WaitFor(std::move(comparison));
  mount.Unmount();
}

}  // namespace
}  // namespace zentorra::app::testing
