/*
 * Tests the flat list of differences built from a compared snapshot tree. CollectDiffsAsFlatList
 * walks one side's nodes and appends a row for each node whose status is of a requested kind. Each
 * row derives its icon, badge, colours and absolute path from the node and the root folder it was
 * given. The source walk is asked for missing and mismatched nodes and the destination walk for
 * extra ones, so the caller joins the two lists. Further cases cover Linux path joining, the
 * folders-only filter, localized badges, building while a comparison writes statuses, and the
 * copy-path command.
 */
#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "CultureGuard.h"
#include "Engine/Comparison.h"
#include "SnapshotBuilder.h"
#include "app/ViewModels/FlatDiffCollection.h"
#include "app/ViewModels/MainWindowViewModel.h"

namespace zentorra::app {
namespace {

using testing::AddChild;
using testing::MakeRoot;

// The folders-only switch reaches the walk as an atomic flag fixed for the whole call; it only
// matters when applyFilter is true, as the second check in the folders-only test shows.
std::vector<FlatDiffItemViewModelPtr> Collect(const AclNode& node, const std::string& sourceRoot,
                                              const std::string& destRoot, bool missingAndMismatch, bool extra,
                                              bool applyFilter = false, bool foldersOnly = false) {
  std::vector<FlatDiffItemViewModelPtr> list;
  const std::atomic<bool> flag(foldersOnly);
  CollectDiffsAsFlatList(node, sourceRoot, destRoot, list, missingAndMismatch, extra, applyFilter, flag);
  return list;
}

// Joins every display property of a row into one string, so one vector comparison checks icon,
// paths, badge, colours and folder or file icon together.
std::string Describe(const FlatDiffItemViewModel& row) {
  return std::string(row.StatusIcon()) + " " + row.RelativePath() + " -> " + row.AbsolutePath() + " [" +
         std::string(row.PathTargetBadge()) + " " + std::string(row.PathTargetBadgeColor()) + "] " +
         std::string(row.DiffDetail()) + " " + std::string(row.StatusColor()) + " " +
         std::string(row.DiffDetailBackgroundColor()) + " " + std::string(row.FolderIcon());
}

// Source: root (differs) / a (missing folder) / a\f (missing file), b.txt (match), c.txt (differs).
AclNodePtr ComparedSource() {
  auto root = MakeRoot();
  NodeStatus::Mismatch().ApplyTo(*root);
  AclNode& a = AddChild(*root, "a", true);
  NodeStatus::Missing().ApplyTo(a);
  NodeStatus::Missing().ApplyTo(AddChild(a, "f", false));
  NodeStatus::Match().ApplyTo(AddChild(*root, "b.txt", false));
  NodeStatus::Mismatch().ApplyTo(AddChild(*root, "c.txt", false));
  return root;
}

TEST(FlatDiffList, ListsDifferencesInPreOrderWithTheirBadgesAndPaths) {
  testing::EnsureApplication();
  test::CultureGuard culture("en-US");
  const auto source = ComparedSource();
  auto dest = MakeRoot();
  NodeStatus::Mismatch().ApplyTo(*dest);
  AclNode& x = AddChild(*dest, "x", true);
  NodeStatus::Extra().ApplyTo(x);
  NodeStatus::Extra().ApplyTo(AddChild(x, "y.txt", false));
  NodeStatus::Mismatch().ApplyTo(AddChild(*dest, "c.txt", false));

  // The destination root ends in a slash, yet "c.txt" joins to "/mnt/new/c.txt" with no doubled
  // slash, and the root "." maps to the root string as given.
  auto rows = Collect(*source, "/srv/data", "/mnt/new/", true, false);
  const auto destRows = Collect(*dest, "/srv/data", "/mnt/new/", false, true);
  rows.insert(rows.end(), destRows.begin(), destRows.end());
  std::vector<std::string> described;
  for (const auto& row : rows) described.push_back(Describe(*row));
  // Mismatched rows carry the Dest badge and the destination path although they come from the
  // source walk; the destination walk, asked only for extras, adds just x and x\y.txt.
  const std::vector<std::string> expected = {
      "\u274C . -> /mnt/new/ [Dest #1976D2] Rights Mismatch Red #FFEBEE \U0001F4C1",
      "\u26A0\uFE0F a -> /srv/data/a [Source #F57C00] Missing in Dest DarkOrange #FFF3E0 \U0001F4C1",
      "\u26A0\uFE0F a\\f -> /srv/data/a/f [Source #F57C00] Missing in Dest DarkOrange #FFF3E0 \U0001F4C4",
      "\u274C c.txt -> /mnt/new/c.txt [Dest #1976D2] Rights Mismatch Red #FFEBEE \U0001F4C4",
      "\u2795 x -> /mnt/new/x [Dest #1976D2] Extra in Dest Blue #E3F2FD \U0001F4C1",
      "\u2795 x\\y.txt -> /mnt/new/x/y.txt [Dest #1976D2] Extra in Dest Blue #E3F2FD \U0001F4C4",
  };
  EXPECT_EQ(described, expected) << "a mismatched pair is listed once, from the source walk";
}

TEST(FlatDiffList, JoinsRootFoldersTheLinuxWay) {
  testing::EnsureApplication();
  struct Case {
    const char* root;
    const char* relative;
    const char* expected;
  };
  // Backslashes in stored relative paths become slashes, a trailing slash on the root is not
  // doubled, an empty root leaves the path relative, "." stands for the root itself, and a leading
  // backslash replaces the root ("\abs" gives "/abs").
  const Case cases[] = {
      {"/data", "a\\b.txt", "/data/a/b.txt"},  {"/data/", "a\\b.txt", "/data/a/b.txt"},
      {"", "a\\b.txt", "a/b.txt"},             {"/data", ".", "/data"},
      {"", ".", ""},                           {"/data", "\\abs", "/abs"},
      {"relative/dir", "q", "relative/dir/q"}, {"/data", "name \"quoted\"", "/data/name \"quoted\""},
  };
  for (const Case& c : cases) {
    auto root = MakeRoot();
    root->RelativePath = c.relative;
    NodeStatus::Missing().ApplyTo(*root);
    const auto rows = Collect(*root, c.root, "/unused", true, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->AbsolutePath(), c.expected) << c.root << " + " << c.relative;
    EXPECT_EQ(rows[0]->RelativePath(), c.relative) << "the row keeps the stored relative path";
  }
}

TEST(FlatDiffList, FoldersOnlyFilterDropsFileRowsButKeepsWalking) {
  testing::EnsureApplication();
  const auto source = ComparedSource();
  // With the filter on only the folder rows "." and "a" remain; without applyFilter the four
  // differing nodes ".", "a", "a\f" and "c.txt" are listed, since b.txt matches.
  const auto filtered = Collect(*source, "/s", "/d", true, false, true, true);
  std::vector<std::string> paths;
  for (const auto& row : filtered) paths.push_back(row->RelativePath());
  EXPECT_EQ(paths, (std::vector<std::string>{".", "a"}));
  EXPECT_EQ(Collect(*source, "/s", "/d", true, false, false, true).size(), 4u) << "no filter without applyFolderFilter";

  auto neverCompared = MakeRoot();
  AddChild(*neverCompared, "f", false);
  // Nodes that were never given a status yield no rows even when both kinds are requested.
  EXPECT_TRUE(Collect(*neverCompared, "/s", "/d", true, true).empty());
}

TEST(FlatDiffList, DifferenceViewUsesTheBadgesOfTheUiLanguage) {
  testing::EnsureApplication();
  test::CultureGuard culture("ja-JP");
  const auto rows = Collect(*ComparedSource(), "/s", "/d", true, false);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0]->PathTargetBadge(), "移行先");
  EXPECT_EQ(rows[0]->DiffDetail(), "権限不一致");
  EXPECT_EQ(rows[1]->PathTargetBadge(), "移行元");
}

// The list may be built while a comparison writes the statuses of the same nodes; every field is
// read whole, so each row shows a status from before or after the comparison reached it. Run
// under the thread sanitizer this also proves the reads race-free.
TEST(FlatDiffList, BuildsWhileAComparisonWritesStatuses) {
  testing::EnsureApplication();
  auto source = MakeRoot();
  auto dest = MakeRoot();
  // 200 folders of 20 files, with only the even-numbered files in the destination, so the finished
  // comparison leaves 200 × 10 = 2000 missing files.
  for (int i = 0; i < 200; ++i) {
    AclNode& s = AddChild(*source, "d" + std::to_string(i), true);
    AclNode& d = AddChild(*dest, "d" + std::to_string(i), true);
    for (int j = 0; j < 20; ++j) {
      AddChild(s, "f" + std::to_string(j), false);
      if (j % 2 == 0) AddChild(d, "f" + std::to_string(j), false);
    }
  }
  std::atomic<bool> done{false};
  std::thread comparison([&] {
    CompareDataModels(*source, *dest, {}, {}, nullptr);
    done = true;
  });
  std::size_t lastCount = 0;
  // The do-while builds at least one list even if the comparison finishes first.
  do {
    const auto rows = Collect(*source, "/s", "/d", true, false);
    // Every row seen mid-comparison must carry the missing icon, and the last partial count may
    // not exceed the final 2000.
    for (const auto& row : rows) ASSERT_EQ(row->StatusIcon(), "\u26A0\uFE0F");
    lastCount = rows.size();
  } while (!done);
  comparison.join();
  EXPECT_LE(lastCount, 2000u);
  EXPECT_EQ(Collect(*source, "/s", "/d", true, false).size(), 2000u);
}

TEST(FlatDiffRow, CopyPathPutsThePathOnTheMainWindowClipboardAndDropsFailures) {
  testing::EnsureApplication();
  FlatDiffItemViewModel row;
  row.SetAbsolutePath("/srv/a b/\"c\"");
  // Without a main window the command completes without touching any clipboard.
  testing::WaitFor(row.CopyPathAsync());  // no main window: nothing happens
  {
    testing::FakeTopLevel window;
    testing::WaitFor(static_cast<AsyncRelayCommand&>(row.CopyPathCommand()).ExecuteAsync());
    EXPECT_EQ(window.ClipboardText, "/srv/a b/\"c\"");
    // The command object is created once and handed out by reference each time.
    EXPECT_EQ(&row.CopyPathCommand(), &row.CopyPathCommand());
    // With the clipboard unavailable the copy fails quietly: the text stays empty and WaitFor
    // returns normally.
    window.ClipboardAvailable = false;
    window.ClipboardText.clear();
    testing::WaitFor(row.CopyPathAsync());
    EXPECT_EQ(window.ClipboardText, "");
  }
}

}  // namespace
}  // namespace zentorra::app
