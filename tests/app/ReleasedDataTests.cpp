// What the view model drops — a replaced difference list, a replaced snapshot — is freed on the pool,
// which then gives the memory back to the system; a million rows freed on the UI thread would hold
// the window for a few hundred milliseconds.

#include <gtest/gtest.h>

#include "OperationTestSupport.h"
#include "SnapshotBuilder.h"

namespace zentorra::app {
namespace {

using testing::AddChild;
using testing::MakeRoot;
using testing::PoolHold;

void SwitchDifferenceView(MainWindowViewModel& vm, bool on) {
  vm.SetShowOnlyDiff(on);
  while (vm.IsScanning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

TEST(ReleasedData, AReplacedDifferenceListIsFreedOnThePool) {
  testing::EnsureApplication();
  MainWindowViewModel vm;
  auto root = MakeRoot();
  NodeStatus::Missing().ApplyTo(*root);
  NodeStatus::Missing().ApplyTo(AddChild(*root, "gone.txt", false));
  vm.SetRootData(root);
  SwitchDifferenceView(vm, true);
  const std::weak_ptr<FlatDiffItems> first = vm.FlatDiffItems();
  ASSERT_EQ(first.lock()->Count(), 2u);

  // The pool is held from the moment the new list replaces the first, so a release there must wait.
  std::unique_ptr<PoolHold> hold;
  const SubscriptionId id = vm.SubscribePropertyChanges([&](PropertyPhase phase, PropertyName name) {
    if (phase != PropertyPhase::Changed || name != MainWindowViewModel::Names::FlatDiffItems) return;
    hold = std::make_unique<PoolHold>();
  });
  SwitchDifferenceView(vm, false);
  SwitchDifferenceView(vm, true);
  vm.UnsubscribePropertyChanges(id);
  ASSERT_TRUE(hold);
  EXPECT_FALSE(first.expired()) << "the first list was freed where it was replaced, on the UI thread";
  hold->Release();
  WorkPool().waitForDone();
  EXPECT_TRUE(first.expired());
}

}  // namespace
}  // namespace zentorra::app
