// Saving and loading snapshots through the view model.

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <map>
#include <regex>

#include "../core/CultureGuard.h"
#include "Engine/TreeScan.h"
#include "Models/SnapshotFile.h"
#include "OperationTestSupport.h"
#include "Platform/Linux/AvailableMemoryTesting.h"
#include "Resources/AppStrings.h"
#include "SnapshotBuilder.h"
#include "app/WorkAtExit.h"

namespace zentorra::app::testing {
namespace {

using zentorra::test::CultureGuard;

// Writes the text gzip-compressed with zlib. A failed open, short write or failed close fails the
// test; the ASSERT returns from this helper only, so the calling test goes on. The cast to
// unsigned limits a single call to texts below 4 GiB.
void WriteGzip(const std::string& path, std::string_view text) {
  gzFile file = gzopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
  ASSERT_EQ(gzclose(file), Z_OK);
}

// Joins identity, rights, SID and raw rights with '|', so a change in any of the four fields
// changes the string.
std::string Texts(const AclRule& rule) {
  return std::string(rule.Identity.View()) + "|" + std::string(rule.Rights.View()) + "|" +
         std::string(rule.Sid.View()) + "|" + std::string(rule.RawRights.View());
}

// Everything a row or the detail panes can show of a tree, node by node in pre-order.
std::vector<std::string> Describe(const AclNode& root) {
  // Uses an explicit stack instead of recursion. Children are pushed in reverse so the first child
  // is popped first, giving pre-order in Children order: for a root with children a and b, b then
  // a are pushed, and a with its subtree is described before b.
  std::vector<std::string> lines;
  std::vector<const AclNode*> pending{&root};
  while (!pending.empty()) {
    const AclNode& node = *pending.back();
    pending.pop_back();
    std::string line = node.RelativePath + " " + node.Name + " " + std::to_string(node.IsDirectory) + " " +
                       std::to_string(node.Size) + " " + std::to_string(node.FileCount) + " " +
                       std::to_string(node.DirectoryCount) + " " + std::string(node.StatusIcon.Load().View()) + " " +
                       std::string(node.StatusColor.Load().View());
    // Rules is dereferenced without a check, so every node described must hold a rule list.
    for (const AclRule& rule : *node.Rules) line += " [" + Texts(rule) + "]";
    lines.push_back(std::move(line));
    for (auto it = node.Children.rbegin(); it != node.Children.rend(); ++it) pending.push_back(it->get());
  }
  return lines;
}

// How many nodes of the tree hold each pair of status texts.
std::map<std::string, int> StatusCounts(const AclNode& root) {
  std::map<std::string, int> counts;
  std::vector<const AclNode*> pending{&root};
  while (!pending.empty()) {
    const AclNode& node = *pending.back();
    pending.pop_back();
    ++counts[std::string(node.StatusIcon.Load().View()) + " " + std::string(node.StatusColor.Load().View())];
    for (const auto& child : node.Children) pending.push_back(child.get());
  }
  return counts;
}

// Members are built in declaration order and destroyed in reverse. The model therefore goes first,
// then the temporary folder, and the culture is restored last.
class SnapshotOperations : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApplication(); }

  // A compared pair with a difference of each kind.
  void ScanAndCompare() {
    // Makes one rights change, one missing file and one extra entry in the destination, so the
    // comparison has a difference of each kind.
    MakeWideTree(temp_ / "src", 2, 3);
    MakeWideTree(temp_ / "dst", 2, 3);
    ::chmod((temp_ / "dst/d0/f0").c_str(), 0600);
    ::unlink((temp_ / "dst/d1/f2").c_str());
    MakeFile(temp_ / "dst/extra");
    ScanSource(model_, temp_ / "src");
    model_.SetDestFolderPath(temp_ / "dst");
    WaitFor(model_.CompareAsync());
    // An ASSERT here ends only this helper. The calling test then goes on with whatever the model
    // holds.
    ASSERT_NE(model_.StatusMessage().find("Comparison completed"), std::string::npos);
  }

  CultureGuard culture_{"en-US"};
  TempFolder temp_;
  MainWindowViewModel model_;
};

TEST_F(SnapshotOperations, SavedAndLoadedSnapshotsGiveTheSameTreesAndStatuses) {
  ScanAndCompare();
  ModelRecorder saving(model_);
  // The two saves run one after the other, which is why the recorded statuses come in two separate
  // start/complete pairs.
  WaitFor(model_.SaveDataAsync(temp_ / "src.json.gz"));
  WaitFor(model_.SaveDestDataAsync(temp_ / "dst.json.gz"));
  EXPECT_EQ(saving.Statuses, (std::vector<std::string>{"Saving to file...", "Save completed",
                                                       "Saving destination data to file...", "Save completed"}));
  EXPECT_FALSE(model_.IsScanning());

  // A fresh model with preset paths shows which paths each load touches. A source load keeps the
  // destination path, a destination load clears it, and neither touches the source path.
  MainWindowViewModel loaded;
  loaded.SetSourceFolderPath("/kept");
  loaded.SetDestFolderPath(temp_ / "dst");
  ModelRecorder loading(loaded);
  WaitFor(loaded.LoadDataAsync(temp_ / "src.json.gz"));
  EXPECT_EQ(loaded.DestFolderPath(), temp_ / "dst");  // a source load leaves it
  WaitFor(loaded.LoadDestDataAsync(temp_ / "dst.json.gz"));
  EXPECT_EQ(loading.Statuses,
            (std::vector<std::string>{"Loading from file...", "Rendering results on screen...", "Ready", "Load completed",
                                      "Loading destination data from file...", "Rendering results on screen...",
                                      "Ready", "Load completed (Please run comparison)"}));
  EXPECT_EQ(loaded.DestFolderPath(), "");
  EXPECT_EQ(loaded.SourceFolderPath(), "/kept");
  EXPECT_FALSE(loaded.IsScanning());
  EXPECT_TRUE(loaded.IsProgressIndeterminate());

  ASSERT_TRUE(loaded.HasData() && loaded.HasDestData());
  // Describe covers every node's texts, sizes, counts, statuses and rules, so the round trip is
  // checked tree-wide. The rows are checked at index 0 only.
  EXPECT_EQ(Describe(*loaded.RootData()), Describe(*model_.RootData()));
  EXPECT_EQ(Describe(*loaded.DestRootData()), Describe(*model_.DestRootData()));
  const auto& sourceRow = *(*loaded.SourceItems())[0];
  const auto& destRow = *(*loaded.DestItems())[0];
  EXPECT_EQ(sourceRow.StatusIcon(), (*model_.SourceItems())[0]->StatusIcon());
  EXPECT_EQ(sourceRow.DisplayInfo(), (*model_.SourceItems())[0]->DisplayInfo());
  EXPECT_EQ(destRow.StatusIcon(), (*model_.DestItems())[0]->StatusIcon());
}

// With no snapshot, neither save raises a change notification or creates a file; the folder stays
// empty.
TEST_F(SnapshotOperations, SavingWithoutASnapshotDoesNothing) {
  ModelRecorder recorder(model_);
  WaitFor(model_.SaveDataAsync(temp_ / "none.json.gz"));
  WaitFor(model_.SaveDestDataAsync(temp_ / "none.json.gz"));
  EXPECT_TRUE(recorder.Changes.empty());
  EXPECT_TRUE(FolderEntries(temp_.Path()).empty());
}

TEST_F(SnapshotOperations, ABadFileLeavesTheFormerSnapshots) {
  ScanAndCompare();
  WaitFor(model_.SaveDataAsync(temp_ / "good.json.gz"));
  const std::string good = ReadWholeFile(temp_ / "good.json.gz");
  MakeFile(temp_ / "empty.json.gz");
  MakeFile(temp_ / "random.json.gz", "this is not gzip at all");
  // Takes the first half of a valid gzip file, so the stream ends mid-way. The "missing" name is
  // never created, plain.json is uncompressed JSON, and folder.json.gz is a directory.
  MakeFile(temp_ / "truncated.json.gz", good.substr(0, good.size() / 2));
  MakeFile(temp_ / "plain.json", "{\"Name\":\"x\",\"RelativePath\":\".\"}");
  MakeFolder(temp_ / "folder.json.gz");

  // These pointers are compared by identity afterwards, so a failed load must not swap in even an
  // equal tree or row list.
  const AclNodePtr source = model_.RootData();
  const AclNodePtr dest = model_.DestRootData();
  const auto sourceRows = model_.SourceItems();
  const auto destRows = model_.DestItems();
  for (const char* name : {"missing.json.gz", "empty.json.gz", "random.json.gz", "truncated.json.gz", "plain.json",
                           "folder.json.gz"}) {
    for (bool destination : {false, true}) {
      SCOPED_TRACE(std::string(name) + (destination ? " as destination" : " as source"));
      // Reset each round because the check below needs it unchanged: a destination load that
      // completed would clear it.
      model_.SetDestFolderPath(temp_ / "dst");
      WaitFor(destination ? model_.LoadDestDataAsync(temp_ / name) : model_.LoadDataAsync(temp_ / name));
      // rfind with position 0 returns 0 only when the message starts with the prefix. The next
      // line requires some reason to follow that prefix.
      EXPECT_EQ(model_.StatusMessage().rfind("Load error: ", 0), 0u) << model_.StatusMessage();
      EXPECT_GT(model_.StatusMessage().size(), std::string("Load error: ").size());
      EXPECT_EQ(model_.RootData(), source);
      EXPECT_EQ(model_.DestRootData(), dest);
      EXPECT_EQ(model_.SourceItems(), sourceRows);
      EXPECT_EQ(model_.DestItems(), destRows);
      EXPECT_EQ(model_.DestFolderPath(), temp_ / "dst");
      EXPECT_FALSE(model_.IsScanning());
    }
  }
}

// The refusal of a device and the memory bound are the program's own words, which the window
// shows in its language; the frame of a file failure and the system's texts stay as they are.
TEST_F(SnapshotOperations, TheProgramsOwnReasonsShowInTheUiLanguage) {
  MakeWideTree(temp_ / "src", 1, 1);
  ScanSource(model_, temp_ / "src");
  std::string text = R"({"Name":"root","Children":[{})";
  for (int i = 1; i < 600'000; ++i) text += ",{}";  // about 100 MiB of tree
  WriteGzip(temp_ / "large.json.gz", text + "]}");

  const struct {
    const char* Culture;
    std::string DeviceLoad;
    std::string DeviceSave;
    std::string OutOfMemory;  // a pattern
  } languages[] = {
      {"en-US", "Load error: Cannot open '/dev/null': Not a regular file.",
       "Save error: Cannot save to '/dev/null': Not a regular file.",
       "Load error: the snapshot needs more memory than is available: [0-9]+ nodes read so far"},
      {"ja-JP", "読込エラー: Cannot open '/dev/null': 通常のファイルではありません.",
       "保存エラー: Cannot save to '/dev/null': 通常のファイルではありません.",
       "読込エラー: スナップショットの読み込みに必要なメモリが足りません（読み込み済みのノード: [0-9]+ 個）"},
  };
  for (const auto& language : languages) {
    SCOPED_TRACE(language.Culture);
    // The guard is scoped to the iteration, so each language round restores the culture before the
    // next begins.
    CultureGuard culture(language.Culture);
    WaitFor(model_.LoadDataAsync("/dev/null"));
    EXPECT_EQ(model_.StatusMessage(), language.DeviceLoad);
    WaitFor(model_.SaveDataAsync("/dev/null"));
    EXPECT_EQ(model_.StatusMessage(), language.DeviceSave);
    // Caps the memory the load may count on at 64 << 20 = 67,108,864 bytes, below what the
    // generated tree needs. The cap is cleared right after the load, before anything else runs.
    platform::testing::SetAvailableMemoryForTesting(64 << 20);
    WaitFor(model_.LoadDataAsync(temp_ / "large.json.gz"));
    platform::testing::ClearAvailableMemoryForTesting();
    EXPECT_TRUE(std::regex_match(model_.StatusMessage(), std::regex(language.OutOfMemory))) << model_.StatusMessage();
    // Each failed load and save leaves the scanned "src" tree in place.
    EXPECT_EQ(model_.RootData()->Name, "src");
  }
}

// These are the minimum 64-bit and 32-bit values. The size shows as -8388608 TB because -2^63 /
// 2^40 = -2^23, and the byte count is grouped with commas under en-US.
TEST_F(SnapshotOperations, TheSmallestNumbersAFileMayHoldLoadAndShow) {
  ScanAndCompare();
  WriteGzip(temp_ / "smallest.json.gz",
            R"({"Name":"edited","IsDirectory":true,"Size":-9223372036854775808,"FileCount":-2147483648,)"
            R"("DirectoryCount":-2147483648})");
  WaitFor(model_.LoadDataAsync(temp_ / "smallest.json.gz"));
  EXPECT_EQ(model_.StatusMessage(), "Load completed");
  ASSERT_EQ(model_.SourceItems()->Count(), 1u);
  const FileSystemNodeItem& row = *(*model_.SourceItems())[0];
  EXPECT_EQ(row.Name(), "edited");
  EXPECT_EQ(row.DisplayInfo(),
            "(-2147483648 File, -2147483648 Folder, -8388608 TB / -9,223,372,036,854,775,808 Bytes)");
  EXPECT_EQ(model_.RootData()->Name, "edited");
}

// A file holding only null clears the destination snapshot. The destination rows and folder path
// stay, and the status is left at the loading text, with no completion text.
TEST_F(SnapshotOperations, AFileHoldingNullEmptiesTheSnapshotButKeepsTheRows) {
  ScanAndCompare();
  WriteGzip(temp_ / "null.json.gz", "null");
  const auto rows = model_.DestItems();
  WaitFor(model_.LoadDestDataAsync(temp_ / "null.json.gz"));
  EXPECT_FALSE(model_.HasDestData());
  EXPECT_TRUE(model_.HasData());
  EXPECT_EQ(model_.DestItems(), rows);
  EXPECT_EQ(model_.DestFolderPath(), temp_ / "dst");
  EXPECT_EQ(model_.StatusMessage(), "Loading destination data from file...");
  EXPECT_FALSE(model_.IsScanning());
}

TEST_F(SnapshotOperations, AFailedSaveLeavesTheEarlierFileByteForByte) {
  ScanAndCompare();
  const std::string target = temp_ / "snap.json.gz";
  WaitFor(model_.SaveDestDataAsync(target));
  const std::string earlier = ReadWholeFile(target);
  // The earlier file must be larger than the 64-byte cap below, so the capped write really is cut
  // short.
  ASSERT_GT(earlier.size(), 64u);
  std::string deep = temp_ / "deep";  // a tree too deep for the file format
  MakeFolder(deep);
  // Each pass appends "/n" before creating the folder, so the 40 folders nest one inside another
  // under deep. The entries are listed afterwards, so the deep folders count as expected contents.
  for (int level = 0; level < 40; ++level) MakeFolder(deep += "/n");
  const auto entries = FolderEntries(temp_.Path());

  {  // the disk fills up while the new file is written
    FileSizeLimit limit(64);
    WaitFor(model_.SaveDataAsync(target));
  }
  EXPECT_EQ(model_.StatusMessage().rfind("Save error: ", 0), 0u) << model_.StatusMessage();
  EXPECT_EQ(ReadWholeFile(target), earlier);
  EXPECT_EQ(FolderEntries(temp_.Path()), entries);  // no temporary file left behind

  // The deep tree fails while it is written.
  ScanSource(model_, temp_ / "deep");
  WaitFor(model_.SaveDataAsync(target));
  EXPECT_EQ(model_.StatusMessage().rfind("Save error: ", 0), 0u) << model_.StatusMessage();
  EXPECT_EQ(ReadWholeFile(target), earlier);
  EXPECT_EQ(FolderEntries(temp_.Path()), entries);
  EXPECT_FALSE(model_.IsScanning());
}

// A save and a comparison of the same tree, started together in either order: the file holds
// the statuses of one whole comparison, never some nodes of each.
TEST_F(SnapshotOperations, ASaveOverlappingAComparisonWritesOneWholeComparison) {
  const auto [source, differing, matching] = MakeWideTrees();
  model_.SetRootData(source);

  for (const bool saveFirst : {true, false}) {
    SCOPED_TRACE(saveFirst ? "save first" : "comparison first");
    // Each round first compares against the differing tree to fix the "before" statuses. It then
    // swaps in the matching tree so the overlapping comparison yields different ones.
    model_.SetDestRootData(differing);
    WaitFor(model_.CompareAsync());
    const auto before = StatusCounts(*source);
    model_.SetDestRootData(matching);

    const std::string path = temp_ / "overlap.json.gz";
    auto first = saveFirst ? model_.SaveDataAsync(path) : model_.CompareAsync();
    auto second = saveFirst ? model_.CompareAsync() : model_.SaveDataAsync(path);
    WaitFor(std::move(first));
    WaitFor(std::move(second));
    EXPECT_FALSE(model_.IsScanning());
    const auto after = StatusCounts(*source);
    // Without distinct before and after counts, the check on the saved file could not tell which
    // comparison it holds.
    ASSERT_NE(before, after);  // the two comparisons' results tell apart

    const AclNodePtr saved = LoadSnapshot(path);
    ASSERT_TRUE(saved);
    // The comparison that started first is the one whose result is saved.
    EXPECT_EQ(StatusCounts(*saved), saveFirst ? before : after);
  }
}

// The window closes while a save waits for its turn behind a comparison of the same tree: the
// comparison is canceled, and the save still gets its turn and writes the file before the end.
TEST_F(SnapshotOperations, ASaveWaitingBehindAComparisonIsWrittenWhenTheWindowCloses) {
  const auto [source, differing, matching] = MakeWideTrees();
  model_.SetRootData(source);
  model_.SetDestRootData(differing);
  const std::string path = temp_ / "at-exit.json.gz";
  // The comparison starts first, so the save of the same tree waits behind it when the exit path
  // runs.
  auto comparison = model_.CompareAsync();
  auto save = model_.SaveDataAsync(path);
  ASSERT_TRUE(model_.Operations().AnyWritesFile());

  EXPECT_EQ(RunExitRoad(model_), true);
  EXPECT_TRUE(model_.Operations().Empty());
  EXPECT_FALSE(model_.IsScanning());
  EXPECT_EQ(model_.StatusMessage(), AppStrings::StatusSaveComplete());
  const AclNodePtr saved = LoadSnapshot(path);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->FileCount, source->FileCount);
  // The two tasks still held are awaited so both have ended before the test and its model go away.
  WaitFor(std::move(comparison));
  WaitFor(std::move(save));
}

// The diff log too: its rows come from the nodes' statuses, so an export and a comparison started
// together list one whole comparison's differences.
TEST_F(SnapshotOperations, ADiffLogOverlappingAComparisonListsOneWholeComparison) {
  const auto [source, differing, matching] = MakeWideTrees();
  model_.SetRootData(source);
  FakeTopLevel topLevel;

  for (const bool exportFirst : {true, false}) {
    SCOPED_TRACE(exportFirst ? "export first" : "comparison first");
    model_.SetDestRootData(differing);
    WaitFor(model_.CompareAsync());
    // Counts nodes with the mismatch icon and colour pair, the statuses the exported rows are
    // built from.
    const int differences = StatusCounts(*source)["\u274C Red"];
    ASSERT_GT(differences, 0);
    model_.SetDestRootData(matching);  // compared again, nothing differs

    const std::string path = temp_ / "overlap.csv";
    // Queues the answer the fake save picker gives, so the export writes to this path without a
    // real dialog.
    topLevel.SaveFileAnswers.push_back(FakeTopLevel::Local(path));
    auto first = exportFirst ? model_.ExportDiffLogAsync() : model_.CompareAsync();
    auto second = exportFirst ? model_.CompareAsync() : model_.ExportDiffLogAsync();
    WaitFor(std::move(first));
    WaitFor(std::move(second));
    const std::string log = ReadWholeFile(path);
    // Counts newlines and subtracts the header. For example, a header plus three rows, each ending
    // in a newline, gives four newlines and three rows.
    const auto rows = std::count(log.begin(), log.end(), '\n') - 1;  // after the header line
    EXPECT_EQ(rows, exportFirst ? differences : 0);
  }
}

}  // namespace
}  // namespace zentorra::app::testing
