// The scan, the comparison and Cancel, driven through the view model on real folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <QTest>

#include "../core/CultureGuard.h"
#include "OperationTestSupport.h"
#include "Resources/AppStrings.h"
#include "SnapshotBuilder.h"

namespace zentorra::app::testing {
namespace {

using zentorra::test::CultureGuard;

class ScanCompare : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApplication(); }
  CultureGuard culture_{"en-US"};
  TempFolder temp_;
  MainWindowViewModel model_;
};

bool Contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

TEST_F(ScanCompare, TwelveItemScanShowsItsTextsInOrderAndNoProgress) {
  const std::string root = temp_ / "src";
  MakeWideTree(root, 2, 5);  // 2 folders + 10 files
  ModelRecorder recorder(model_);
  ScanSource(model_, root);

  ASSERT_EQ(recorder.Statuses.size(), 4u);
  EXPECT_EQ(recorder.Statuses[0], "Scanning source access rights...");
  EXPECT_EQ(recorder.Statuses[1], "Rendering results on screen...");
  EXPECT_EQ(recorder.Statuses[2], "Ready");
  EXPECT_TRUE(std::regex_match(recorder.Statuses[3],
                               std::regex(R"(Scan completed \(Total: 12 items\) - Duration: \d+\.\ds)")))
      << recorder.Statuses[3];
  ASSERT_TRUE(model_.HasData());
  EXPECT_EQ(model_.RootData()->Name, "src");
  ASSERT_EQ(model_.SourceItems()->Count(), 1);
  EXPECT_EQ((*model_.SourceItems())[0]->Name(), "src");
  EXPECT_FALSE(model_.IsScanning());
  EXPECT_EQ(model_.ScanErrorCount(), 0);
  EXPECT_FALSE(model_.HasScanErrors());
}

TEST_F(ScanCompare, LargeScanReportsEveryFiveThousandItems) {
  const std::string root = temp_ / "src";
  MakeWideTree(root, 12, 999);  // 12,000 items
  ModelRecorder recorder(model_);
  ScanSource(model_, root);

  std::vector<std::string> progress;
  for (const auto& s : recorder.Statuses)
    if (s.find("items processed") != std::string::npos) progress.push_back(s);
  EXPECT_EQ(progress, (std::vector<std::string>{"Scanning source access rights... (5,000 items processed)",
                                                 "Scanning source access rights... (10,000 items processed)"}));
  EXPECT_NE(model_.StatusMessage().find("(Total: 12,000 items)"), std::string::npos) << model_.StatusMessage();
}

TEST_F(ScanCompare, ABadSourcePathOnlyShowsTheInvalidPathText) {
  MakeWideTree(temp_ / "old", 1, 1);
  ScanSource(model_, temp_ / "old");
  const AclNodePtr former = model_.RootData();
  MakeFile(temp_ / "file.txt");
  ::symlink((temp_ / "missing").c_str(), (temp_ / "dangling").c_str());

  const std::string cases[] = {"", "   ", "\t\u3000", temp_ / "missing", temp_ / "file.txt", temp_ / "dangling",
                               "no-such-relative-folder"};
  for (const std::string& path : cases) {
    SCOPED_TRACE("path '" + path + "'");
    model_.SetSourceFolderPath(path);
    model_.SetStatusMessage("before");
    ModelRecorder recorder(model_);
    WaitFor(model_.ScanSourceAsync());
    EXPECT_EQ(recorder.Changes, std::vector<std::string>{"StatusMessage"});
    EXPECT_EQ(model_.StatusMessage(), "Please specify a valid source folder path.");
    EXPECT_EQ(model_.RootData(), former);
  }
}

TEST_F(ScanCompare, ARelativeSourcePathCountsFromTheCurrentFolder) {
  MakeWideTree(temp_ / "rel", 1, 2);
  const std::string relative = std::filesystem::relative(temp_ / "rel").string();
  ASSERT_NE(relative.front(), '/');
  ScanSource(model_, relative);
  ASSERT_TRUE(model_.HasData());
  EXPECT_EQ(model_.RootData()->Name, "rel");
  EXPECT_EQ(model_.RootData()->FileCount, 2);
}

TEST_F(ScanCompare, CancelWhileIdleChangesNothing) {
  ModelRecorder recorder(model_);
  model_.CancelCommand().Execute();
  EXPECT_TRUE(recorder.Changes.empty());
  EXPECT_EQ(model_.StatusMessage(), "Ready");
}

TEST_F(ScanCompare, CancelDuringAScanKeepsThePreviousSnapshotAndRows) {
  MakeWideTree(temp_ / "first", 1, 1);
  MakeWideTree(temp_ / "second", 1, 3);
  ScanSource(model_, temp_ / "first");
  const AclNodePtr former = model_.RootData();
  const auto formerRows = model_.SourceItems();

  model_.SetSourceFolderPath(temp_ / "second");
  ModelRecorder recorder(model_);
  PoolHold hold;
  auto scan = model_.ScanSourceAsync();  // runs up to its path check, which waits for the pool
  hold.PassQueued();                     // the check runs; the scan's own task will wait
  ASSERT_TRUE(QTest::qWaitFor([&] { return model_.IsScanning(); }, 10000));
  model_.Cancel();
  hold.Release();
  WaitFor(std::move(scan));

  EXPECT_EQ(recorder.Statuses, (std::vector<std::string>{"Scanning source access rights...", "Canceling...",
                                                         "Scan canceled."}));
  EXPECT_EQ(model_.RootData(), former);
  EXPECT_EQ(model_.SourceItems(), formerRows);
  EXPECT_FALSE(model_.IsScanning());
  // The source is gone, so a second Cancel does nothing.
  recorder.Statuses.clear();
  model_.Cancel();
  EXPECT_TRUE(recorder.Statuses.empty());
}

TEST_F(ScanCompare, CompareWithoutASourceSnapshotDoesNothing) {
  model_.SetDestFolderPath(temp_.Path());
  ModelRecorder recorder(model_);
  WaitFor(model_.CompareAsync());
  EXPECT_EQ(recorder.Changes, std::vector<std::string>{});
}

TEST_F(ScanCompare, CompareWithoutADestinationDropsTheSourceScanRecords) {
  MakeWideTree(temp_ / "src", 1, 1);
  ::symlink((temp_ / "nowhere").c_str(), (temp_ / "src/dangling").c_str());  // unreadable rules
  ScanSource(model_, temp_ / "src");
  ASSERT_TRUE(model_.HasScanErrors());

  ModelRecorder recorder(model_);
  WaitFor(model_.CompareAsync());
  EXPECT_EQ(recorder.Statuses, std::vector<std::string>{"Please specify a valid destination folder or load data."});
  EXPECT_FALSE(model_.HasScanErrors());
  EXPECT_EQ(model_.ScanErrorCount(), 0);
  EXPECT_FALSE(model_.IsScanning());
  EXPECT_FALSE(model_.HasDestData());
}

TEST_F(ScanCompare, CompareScansTheDestinationFolderAndMarksBothTrees) {
  MakeWideTree(temp_ / "src", 2, 4);  // 2 folders, 8 files
  MakeWideTree(temp_ / "dst", 2, 4);
  ::chmod((temp_ / "dst/d0/f1").c_str(), 0600);
  ::unlink((temp_ / "dst/d1/f3").c_str());
  MakeFile(temp_ / "dst/extra.txt");
  ScanSource(model_, temp_ / "src");
  model_.SetDestFolderPath(temp_ / "dst");

  ModelRecorder recorder(model_);
  WaitFor(model_.CompareAsync());

  EXPECT_EQ(model_.ProgressMax(), 11.0);
  EXPECT_TRUE(model_.IsProgressIndeterminate());
  ASSERT_TRUE(model_.HasDestData());
  EXPECT_EQ(model_.DestRootData()->Name, "dst");
  ASSERT_EQ(model_.DestItems()->Count(), 1);
  const auto& statuses = recorder.Statuses;
  ASSERT_FALSE(statuses.empty());
  EXPECT_TRUE(std::regex_match(statuses.back(), std::regex(R"(Comparison completed - Duration: \d+\.\ds)")))
      << statuses.back();
  // Rebuilt after the destination scan and after the comparison.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Rendering results on screen..."), 2);
  const AclNode& source = *model_.RootData();
  EXPECT_EQ(source.StatusIcon.Load().View(), "\u2705");                           // the roots match
  EXPECT_EQ(source.Children[0]->Children[1]->StatusIcon.Load().View(), "\u274C");  // d0/f1
  EXPECT_EQ(source.Children[1]->Children[3]->StatusIcon.Load().View(), "\u26A0\uFE0F");  // d1/f3
  EXPECT_EQ(model_.DestRootData()->Children.back()->StatusIcon.Load().View(), "\u2795");
  EXPECT_FALSE(model_.IsScanning());
}

TEST_F(ScanCompare, IdenticalTreesReportEveryTwoThousandPairs) {
  MakeWideTree(temp_ / "same", 10, 999);  // 10,000 items below the root
  ScanSource(model_, temp_ / "same");
  model_.SetDestFolderPath(temp_ / "same");
  ModelRecorder recorder(model_);
  WaitFor(model_.CompareAsync());

  EXPECT_EQ(recorder.ProgressValues, (std::vector<double>{2000, 4000, 6000, 8000, 10000}));  // from 0, unchanged
  EXPECT_EQ(model_.ProgressMax(), 10001.0);
  EXPECT_TRUE(Contains(recorder.Statuses, "Executing comparison... (2,000 / 10,001 items)"));
  EXPECT_TRUE(Contains(recorder.Statuses, "Executing comparison... (10,000 / 10,001 items)"));
}

TEST_F(ScanCompare, CompareAgainstALoadedDestinationScansNothing) {
  MakeWideTree(temp_ / "src", 1, 2);
  MakeWideTree(temp_ / "dst", 1, 3);
  ScanSource(model_, temp_ / "dst");
  WaitFor(model_.SaveDataAsync(temp_ / "dst.json.gz"));
  ScanSource(model_, temp_ / "src");
  model_.SetDestFolderPath(temp_ / "dst");
  WaitFor(model_.LoadDestDataAsync(temp_ / "dst.json.gz"));
  ASSERT_EQ(model_.DestFolderPath(), "");
  const AclNodePtr loaded = model_.DestRootData();
  ASSERT_TRUE(loaded);

  ModelRecorder recorder(model_);
  WaitFor(model_.CompareAsync());

  EXPECT_EQ(recorder.Indeterminate, (std::vector<bool>{false, true}));  // determinate at once, no scan
  EXPECT_EQ(model_.DestRootData(), loaded);
  EXPECT_EQ(loaded->Children[0]->Children.back()->StatusIcon.Load().View(), "\u2795");  // f2 only there
  EXPECT_EQ(model_.ScanErrorCount(), 0);
  EXPECT_EQ(std::count(recorder.Statuses.begin(), recorder.Statuses.end(), "Rendering results on screen..."), 1);

  // A destination folder set again is scanned and its tree replaces the loaded one.
  model_.SetDestFolderPath(temp_ / "dst");
  WaitFor(model_.CompareAsync());
  EXPECT_NE(model_.DestRootData(), loaded);
  EXPECT_EQ(model_.DestRootData()->Name, "dst");
}

TEST_F(ScanCompare, CancelBeforeTheComparisonProperLeavesTheScannedDestinationWithoutStatuses) {
  MakeWideTree(temp_ / "src", 1, 2);
  MakeWideTree(temp_ / "dst", 1, 2);
  ScanSource(model_, temp_ / "src");
  model_.SetDestFolderPath(temp_ / "dst");
  // The bar turns determinate just before the comparison task starts: cancel there.
  const auto id = model_.SubscribePropertyChanges([&](PropertyPhase phase, PropertyName name) {
    if (phase == PropertyPhase::Changed && name == MainWindowViewModel::Names::ProgressMax) model_.Cancel();
  });
  ModelRecorder recorder(model_);
  WaitFor(model_.CompareAsync());
  model_.UnsubscribePropertyChanges(id);

  EXPECT_EQ(model_.StatusMessage(), "Comparison canceled.");
  ASSERT_TRUE(model_.HasDestData());
  EXPECT_EQ(model_.DestRootData()->Name, "dst");
  EXPECT_FALSE(model_.DestRootData()->StatusIcon.Load().HasValue());
  EXPECT_FALSE(model_.RootData()->StatusIcon.Load().HasValue());
  EXPECT_FALSE(model_.IsProgressIndeterminate());
  EXPECT_FALSE(model_.IsScanning());
  EXPECT_EQ(std::count(recorder.Statuses.begin(), recorder.Statuses.end(), "Rendering results on screen..."), 1);
  EXPECT_TRUE(Contains(recorder.Statuses, "Canceling..."));
}

TEST_F(ScanCompare, CancelDuringTheComparisonAgainstALoadedSnapshotKeepsTheRows) {
  MakeWideTree(temp_ / "src", 1, 2);
  ScanSource(model_, temp_ / "src");
  WaitFor(model_.SaveDataAsync(temp_ / "snap.json.gz"));
  WaitFor(model_.LoadDestDataAsync(temp_ / "snap.json.gz"));
  const auto rows = model_.SourceItems();

  ModelRecorder recorder(model_);
  PoolHold hold;
  auto compare = model_.CompareAsync();
  EXPECT_FALSE(model_.IsProgressIndeterminate());
  model_.CancelCommand().Execute();
  hold.Release();
  WaitFor(std::move(compare));

  EXPECT_EQ(recorder.Statuses, (std::vector<std::string>{"Canceling...", "Comparison canceled."}));
  EXPECT_EQ(model_.SourceItems(), rows);
  EXPECT_FALSE(model_.RootData()->StatusIcon.Load().HasValue());
  EXPECT_FALSE(model_.IsScanning());
}

// Another operation may replace a snapshot by none while a run waits (a load of a file holding
// null); the run must still finish on the trees it started with or made.
TEST_F(ScanCompare, ASnapshotDroppedMidRunDoesNotBreakTheRun) {
  MakeWideTree(temp_ / "src", 1, 2);
  MakeWideTree(temp_ / "dst", 1, 2);
  using Names = MainWindowViewModel::Names;
  PropertyName dropWhen = Names::SourceItems;
  const auto id = model_.SubscribePropertyChanges([&](PropertyPhase phase, PropertyName name) {
    if (phase == PropertyPhase::Changed && name == dropWhen) {
      dropWhen = {};
      model_.SetRootData(nullptr);
    }
  });
  ScanSource(model_, temp_ / "src");  // dropped when its rows are rebuilt
  EXPECT_FALSE(model_.HasData());
  EXPECT_NE(model_.StatusMessage().find("(Total: 3 items)"), std::string::npos) << model_.StatusMessage();

  dropWhen = {};
  ScanSource(model_, temp_ / "src");
  const AclNodePtr source = model_.RootData();
  dropWhen = Names::DestRootData;  // dropped right after the destination scan
  model_.SetDestFolderPath(temp_ / "dst");
  WaitFor(model_.CompareAsync());
  model_.UnsubscribePropertyChanges(id);
  EXPECT_FALSE(model_.HasData());
  EXPECT_NE(model_.StatusMessage().find("Comparison completed"), std::string::npos) << model_.StatusMessage();
  EXPECT_EQ(source->StatusIcon.Load().View(), "\u2705");
  EXPECT_EQ(model_.ProgressMax(), 4.0);
}

// A later operation replaces the error bag and the trees while an earlier pool task still uses
// them: the earlier one must finish on its own copies.
TEST_F(ScanCompare, OverlappingScansEachFinishOnTheirOwnTree) {
  MakeWideTree(temp_ / "a", 1, 3);
  MakeWideTree(temp_ / "b", 2, 2);
  model_.SetSourceFolderPath(temp_ / "a");
  PoolHold hold;
  auto first = model_.ScanSourceAsync();
  model_.SetSourceFolderPath(temp_ / "b");
  auto second = model_.ScanSourceAsync();
  hold.Release();
  WaitFor(std::move(first));
  WaitFor(std::move(second));
  ASSERT_TRUE(model_.HasData());
  EXPECT_TRUE(model_.RootData()->Name == "a" || model_.RootData()->Name == "b");
  EXPECT_FALSE(model_.IsScanning());
  EXPECT_NE(model_.StatusMessage().find("Scan completed"), std::string::npos);
}

// A comparison started while a scan runs gathers its records in a bag of its own: the scan still
// ends with the records it gathered, and the error log asked for then holds them under its name.
TEST_F(ScanCompare, AScanOverlappedByAComparisonEndsWithItsOwnRecords) {
  MakeWideTree(temp_ / "src", 1, 2);
  for (const char* name : {"l1", "l2", "l3"})  // unreadable rules
    ASSERT_EQ(::symlink((temp_ / "nowhere").c_str(), (temp_ / ("src/" + std::string(name))).c_str()), 0);
  MakeWideTree(temp_ / "dst", 1, 2);
  ScanSource(model_, temp_ / "dst");  // a source snapshot from before, so the comparison may start
  model_.SetSourceFolderPath(temp_ / "src");
  model_.SetDestFolderPath(temp_ / "dst");
  FakeTopLevel topLevel;
  topLevel.SaveFileAnswers.push_back(FakeTopLevel::Local(temp_ / "skipped.csv"));

  std::string statusAtScanEnd;
  std::int32_t countAtScanEnd = -1;
  bool flagAtScanEnd = false;
  auto scanThenExportErrorLog = [&]() -> QCoro::Task<> {
    co_await model_.ScanSourceAsync();
    // Resumed right after the scan's last step, before the event loop runs anything else.
    statusAtScanEnd = model_.StatusMessage();
    countAtScanEnd = model_.ScanErrorCount();
    flagAtScanEnd = model_.HasScanErrors();
    co_await model_.ExportErrorLogAsync();
  };
  {
    PoolHold hold;  // both runs wait for the pool, so they overlap whichever of them ends first
    auto scan = scanThenExportErrorLog();
    auto compare = model_.CompareAsync();
    hold.Release();
    WaitFor(std::move(scan));
    WaitFor(std::move(compare));
  }
  EXPECT_NE(statusAtScanEnd.find("Scan completed"), std::string::npos) << statusAtScanEnd;
  EXPECT_EQ(countAtScanEnd, 3);
  EXPECT_TRUE(flagAtScanEnd);
  ASSERT_EQ(topLevel.SaveFileRequests.size(), 1u);
  EXPECT_TRUE(std::regex_match(topLevel.SaveFileRequests[0].SuggestedFileName,
                               std::regex(R"(AclSkipLog_Source\(src\)_\d{6}_\d{6})")))
      << topLevel.SaveFileRequests[0].SuggestedFileName;
  const std::string log = ReadWholeFile(temp_ / "skipped.csv");
  for (const char* name : {"l1", "l2", "l3"})
    EXPECT_NE(log.find(temp_ / ("src/" + std::string(name))), std::string::npos) << name << " missing from\n" << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;  // the header and three records
  EXPECT_FALSE(model_.IsScanning());
}

// Cancel reaches every scan and comparison still running, and the busy flag (progress bar and
// Cancel button) stays set until the last operation has ended.
TEST_F(ScanCompare, CancelReachesEveryRunningRunAndBusyLastsUntilTheLastEnds) {
  MakeWideTree(temp_ / "src", 1, 2);
  MakeWideTree(temp_ / "dst", 1, 2);
  ScanSource(model_, temp_ / "src");
  std::vector<std::string> log;  // status texts and the busy flag's changes, in order
  const auto id = model_.SubscribePropertyChanges([&](PropertyPhase phase, PropertyName name) {
    if (phase != PropertyPhase::Changed) return;
    if (name == MainWindowViewModel::Names::StatusMessage) log.push_back(model_.StatusMessage());
    if (name == MainWindowViewModel::Names::IsScanning) log.push_back(model_.IsScanning() ? "busy" : "idle");
  });

  {  // a comparison with nothing to compare against ends at once, while the scan waits for the pool
    PoolHold hold;
    auto scan = model_.ScanSourceAsync();
    hold.PassQueued();  // the scan's path check runs; its own task will wait
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_.IsScanning(); }, 10000));
    auto compare = model_.CompareAsync();
    EXPECT_TRUE(model_.IsScanning());
    model_.CancelCommand().Execute();
    hold.Release();
    WaitFor(std::move(compare));
    WaitFor(std::move(scan));
  }
  EXPECT_EQ(log, (std::vector<std::string>{"busy", "Scanning source access rights...",
                                           "Please specify a valid destination folder or load data.",
                                           "Canceling...", "Scan canceled.", "idle"}));

  log.clear();
  model_.SetDestFolderPath(temp_ / "dst");
  {  // both wait for the pool when Cancel comes
    PoolHold hold;
    auto scan = model_.ScanSourceAsync();
    auto compare = model_.CompareAsync();
    hold.PassQueued();  // both path checks run; the runs' own tasks will wait
    ASSERT_TRUE(QTest::qWaitFor([&] { return Contains(log, "Scanning source access rights..."); }, 10000));
    model_.CancelCommand().Execute();
    hold.Release();
    WaitFor(std::move(scan));
    WaitFor(std::move(compare));
  }
  model_.UnsubscribePropertyChanges(id);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "busy");
  EXPECT_EQ(log.back(), "idle");
  EXPECT_EQ(std::count(log.begin(), log.end(), "idle"), 1) << ::testing::PrintToString(log);
  EXPECT_TRUE(Contains(log, "Scan canceled.")) << ::testing::PrintToString(log);
  EXPECT_TRUE(Contains(log, "Comparison canceled.")) << ::testing::PrintToString(log);
}

// A scan that ends while a comparison runs replaces the source only once the comparison has ended:
// when "Comparison completed" is shown, the window shows the trees that were compared, with their
// statuses, and the scan's own texts come after it.
TEST_F(ScanCompare, AScanEndingDuringAComparisonWaitsForTheComparisonsEnd) {
  const auto [source, differing, matching] = MakeWideTrees();
  model_.SetRootData(source);
  model_.SetDestRootData(differing);
  MakeWideTree(temp_ / "small", 1, 2);
  model_.SetSourceFolderPath(temp_ / "small");

  const AclNode* shownSource = nullptr;
  std::string shownRootIcon;
  std::vector<std::string> finals;
  const auto id = model_.SubscribePropertyChanges([&](PropertyPhase phase, PropertyName name) {
    if (phase != PropertyPhase::Changed || name != MainWindowViewModel::Names::StatusMessage) return;
    const std::string& text = model_.StatusMessage();
    if (text.starts_with("Comparison completed")) {
      shownSource = model_.RootData().get();
      shownRootIcon = std::string((*model_.SourceItems())[0]->StatusIcon().View());
    }
    if (text.starts_with("Comparison completed") || text.starts_with("Scan completed")) finals.push_back(text);
  });
  {
    PoolHold hold;
    auto scan = model_.ScanSourceAsync();
    hold.PassQueued();  // the scan's folder check
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_.StatusMessage() == "Scanning source access rights..."; }, 10000));
    auto compare = model_.CompareAsync();  // takes the trees now; its pool task waits behind the scan's
    hold.PassQueued();  // the scan's pool task ends before the comparison's begins
    hold.Release();
    WaitFor(std::move(compare));
    WaitFor(std::move(scan));
  }
  model_.UnsubscribePropertyChanges(id);

  EXPECT_EQ(shownSource, source.get());
  EXPECT_EQ(shownRootIcon, "\u274C");  // the compared source, not a never-compared one
  ASSERT_EQ(finals.size(), 2u) << ::testing::PrintToString(finals);
  EXPECT_TRUE(finals[0].starts_with("Comparison completed"));
  EXPECT_TRUE(finals[1].starts_with("Scan completed (Total: 3 items)")) << finals[1];
  EXPECT_EQ(model_.RootData()->Name, "small");
  EXPECT_FALSE(model_.IsScanning());
}

}  // namespace
}  // namespace zentorra::app::testing
