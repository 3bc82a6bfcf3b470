/*
 * Tests the main window's view model through its setters and its change notifications. A
 * NotificationLog subscribes to the model and records each "changing"/"changed" event in order, so
 * a test can check which properties a setter announces and in what order. The tests cover the
 * starting values, the flag that is announced together with each snapshot root, how the three
 * selections clear one another, and the view-mode rebuild. That rebuild runs on the work pool, and
 * the test waits for it by pumping the Qt event loop. Table cases check how the window title falls
 * back when values are missing.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "CultureGuard.h"
#include "SnapshotBuilder.h"
#include "app/Foundation/WorkPool.h"
#include "app/ViewModels/MainWindowViewModel.h"
#include "app/ViewModels/WindowTitle.h"

namespace zentorra::app {
namespace {

using testing::AddChild;
using testing::MakeRoot;
using testing::Rule;
using testing::Rules;

// Every notification as "changing X" / "changed X", in order.
struct NotificationLog {
  std::vector<std::string> Events;
  // The subscription captures this and is never removed, so a log must stay at its address for as
  // long as the model can notify.
  explicit NotificationLog(ObservableObject& o) {
    o.SubscribePropertyChanges([this](PropertyPhase phase, PropertyName name) {
      Events.push_back((phase == PropertyPhase::Changing ? "changing " : "changed ") + std::string(name));
    });
  }
};

// The culture guard fixes en-US so that the localized texts, such as "Ready", compare as written
// here.
TEST(MainWindowViewModel, StartsWithTheStatedValues) {
  testing::EnsureApplication();
  test::CultureGuard culture("en-US");
  MainWindowViewModel vm;
  EXPECT_EQ(vm.StatusMessage(), "Ready");
  EXPECT_EQ(vm.ProgressMax(), 100.0);
  EXPECT_TRUE(vm.IsProgressIndeterminate());
  EXPECT_FALSE(vm.HasData());
  EXPECT_TRUE(vm.SourceItems()->Empty());
  EXPECT_TRUE(vm.FlatDiffItems()->Empty());
  EXPECT_EQ(vm.WindowTitle(), "Zentorra - v1.0.0.0");
  // Each command getter returns the same object on every call, so a view that binds once keeps the
  // live command.
  EXPECT_EQ(&vm.ScanSourceCommand(), &vm.ScanSourceCommand());
  EXPECT_EQ(&vm.CancelCommand(), &vm.CancelCommand());
}

TEST(MainWindowViewModel, SnapshotChangesAlsoNotifyTheirFlag) {
  testing::EnsureApplication();
  MainWindowViewModel vm;
  NotificationLog log(vm);
  auto root = MakeRoot();
  vm.SetRootData(root);
  vm.SetRootData(root);        // the same root: nothing
  // Three calls give two rounds of four events: the repeated root adds nothing, and the new root
  // repeats the whole round.
  vm.SetRootData(MakeRoot());  // another root: HasData is notified although it stays true
  vm.SetDestRootData(root);
  // In each round both "changing" events come before both "changed" events, and the derived flag
  // always follows its root.
  const std::vector<std::string> expected = {
      "changing RootData",     "changing HasData",     "changed RootData",     "changed HasData",
      "changing RootData",     "changing HasData",     "changed RootData",     "changed HasData",
      "changing DestRootData", "changing HasDestData", "changed DestRootData", "changed HasDestData"};
  EXPECT_EQ(log.Events, expected);
}

TEST(MainWindowViewModel, SelectingOneRowClearsTheOtherTwoBeforeThePanesFill) {
  testing::EnsureApplication();
  MainWindowViewModel vm;
  auto root = MakeRoot();
  // One rule, so filling the source pane for this root should give exactly one ACL detail row.
  root->Rules = Rules({Rule("Everyone", "Read", "S-1-1-0", "Read")});
  vm.SetRootData(root);
  auto sourceRow = MainWindowViewModel::CreateUiNode(root);
  auto destRow = MainWindowViewModel::CreateUiNode(root);
  auto diffRow = std::make_shared<FlatDiffItemViewModel>();
  diffRow->SetRelativePath(".");

  vm.SetSelectedFlatDiffItem(diffRow);
  // Setting the destination already clears the flat selection, so the later source selection only
  // has the destination left to clear.
  vm.SetSelectedDestItem(destRow);
  NotificationLog log(vm);
  std::size_t paneRowsWhenSourceChanged = 0;
  // This second listener samples the pane at the moment SelectedSourceItem reports "changed",
  // which shows the panes were filled before that event.
  vm.SubscribePropertyChanges([&](PropertyPhase phase, PropertyName name) {
    if (phase == PropertyPhase::Changed && name == MainWindowViewModel::Names::SelectedSourceItem)
      paneRowsWhenSourceChanged = vm.SourceAclDetails().Count();
  });
  vm.SetSelectedSourceItem(sourceRow);

  // The destination's clearing is nested inside the source's changing/changed pair.
  const std::vector<std::string> expected = {"changing SelectedSourceItem", "changing SelectedDestItem",
                                             "changed SelectedDestItem", "changed SelectedSourceItem"};
  EXPECT_EQ(log.Events, expected) << "the flat selection was already cleared by the destination selection";
  EXPECT_EQ(vm.SelectedDestItem(), nullptr);
  EXPECT_EQ(vm.SelectedFlatDiffItem(), nullptr);
  EXPECT_EQ(paneRowsWhenSourceChanged, 1u) << "the panes are refilled before the changed notification";

  // Clearing a selection leaves the panes as they are.
  vm.SetSelectedSourceItem(nullptr);
  EXPECT_EQ(vm.SourceAclDetails().Count(), 1u);
}

TEST(MainWindowViewModel, FoldersOnlyWhileTheTreesShowOnlyStoresTheFlag) {
  testing::EnsureApplication();
  test::CultureGuard culture("en-US");
  MainWindowViewModel vm;
  auto root = MakeRoot();
  // With both the root and its file child marked Missing, the unfiltered difference list would
  // hold two rows.
  testing::AddChild(*root, "f", false);
  NodeStatus::Missing().ApplyTo(*root);
  NodeStatus::Missing().ApplyTo(*root->Children[0]);
  vm.SetRootData(root);

  // Only transitions into scanning are counted, so the end of the rebuild does not add to the
  // count.
  int scanningStarts = 0;
  vm.SubscribePropertyChanges([&](PropertyPhase phase, PropertyName name) {
    if (phase == PropertyPhase::Changed && name == MainWindowViewModel::Names::IsScanning && vm.IsScanning())
      ++scanningStarts;
  });
  vm.SetShowOnlyDiffFolders(true);
  EXPECT_EQ(scanningStarts, 0);
  vm.SetShowOnlyDiff(true);
  vm.SetShowOnlyDiff(true);  // equal value: no second change of view mode
  EXPECT_EQ(scanningStarts, 1);
  while (vm.IsScanning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  ASSERT_EQ(vm.FlatDiffItems()->Count(), 1u) << "the folders-only filter drops the file row";
  EXPECT_EQ(vm.StatusMessage(), "Diff list built successfully (Total: 1 items)");
}

TEST(WindowTitle, FallsBackOnlyForMissingValues) {
  struct Case {
    const char* name;
    ProgramVersionInfo info;
    const char* expected;
  };
  const Case cases[] = {
      {"all present", {"Zentorra", "Desc", "zentorra", std::array<int, 4>{1, 2, 3, 4}}, "Zentorra - v1.2.3.4"},
      {"no product name", {std::nullopt, "Desc", "zentorra", std::array<int, 4>{1, 0, 0, 0}}, "Desc - v1.0.0.0"},
      {"empty product name counts", {"", "Desc", "zentorra", std::nullopt}, " - v1.0.0.0"},
      {"only the base name", {std::nullopt, std::nullopt, "zentorra", std::nullopt}, "zentorra - v1.0.0.0"},
      {"nothing", {}, "Zentorra - v1.0.0.0"},
      {"undefined build and revision", {"Z", {}, {}, std::array<int, 4>{2, 5, -1, -1}}, "Z - v2.5.0.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ComposeWindowTitle(c.info), c.expected) << c.name;
}

}  // namespace
}  // namespace zentorra::app

namespace zentorra::app {
namespace {

// The view-mode setters start a rebuild nobody waits for; a model dropped meanwhile must not be
// touched when the difference list arrives.
TEST(MainWindowViewModel, APendingDifferenceListOutlivesItsModelSafely) {
  testing::EnsureApplication();
  auto root = testing::MakeRoot();
  // 2000 differing children give the rebuild real work after the model is gone.
  for (int i = 0; i < 2000; ++i) NodeStatus::Missing().ApplyTo(testing::AddChild(*root, std::to_string(i), false));
  auto vm = std::make_unique<MainWindowViewModel>();
  vm->SetRootData(root);
  vm->SetShowOnlyDiff(true);
  vm.reset();
  // Draining the pool and then delivering the posted events runs any result that is sent back to
  // the destroyed model; the test passes if this does not crash.
  WorkPool().waitForDone();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  SUCCEED();
}

}  // namespace
}  // namespace zentorra::app
