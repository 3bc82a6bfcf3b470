/*
 * Tests of the tree rows that MainWindowViewModel builds from AclNode snapshots. A folder row
 * starts with one placeholder child and swaps it for its real children, in one insertion, on its
 * first expansion only. A row keeps reading its snapshot after the caller drops it.
 * CreateBasicUiNode copies a node and composes its size and count text per culture.
 * RebuildUiTreesAsync makes new item collections holding only root rows.
 */
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "CultureGuard.h"
#include "SnapshotBuilder.h"
#include "app/ViewModels/MainWindowViewModel.h"

namespace zentorra::app {
namespace {

using testing::AddChild;
using testing::MakeRoot;

// Keeps the children's order, so comparing against a vector checks the order of the rows as well
// as their names.
std::vector<std::string> Names(const FileSystemNodeItem& row) {
  std::vector<std::string> names;
  for (const auto& child : row.Children()) names.push_back(child->Name());
  return names;
}

TEST(TreeRows, AFolderFillsItsChildrenOnItsFirstExpansionOnly) {
  testing::EnsureApplication();
  test::CultureGuard culture("en-US");
  auto root = MakeRoot();
  // The tree holds a non-empty folder, a file and an empty folder, the three kinds whose
  // placeholders differ, and sub's own child shows whether a second level is filled too early.
  AclNode& sub = AddChild(*root, "sub", true);
  AddChild(sub, "deep.txt", false, 5);
  AddChild(*root, "a.txt", false, 1);
  AddChild(*root, "empty", true);

  auto row = MainWindowViewModel::CreateUiNode(root);
  ASSERT_EQ(row->Children().Count(), 1u);
  const auto& placeholder = *row->Children()[0];
  EXPECT_TRUE(placeholder.IsDummyNode());
  EXPECT_EQ(placeholder.Name(), "Loading...");
  EXPECT_EQ(placeholder.StatusIcon().View(), "\u2796");
  EXPECT_EQ(placeholder.StatusColor().View(), "#999999");
  EXPECT_EQ(placeholder.DisplayInfo(), "");

  // Only the Changed phase of Inserted events is counted, so three rows added one at a time would
  // give 3, while a single batch gives 1.
  int inserts = 0;
  row->Children().Subscribe([&](PropertyPhase phase, const CollectionChangeEvent& e) {
    if (phase == PropertyPhase::Changed && e.Kind == CollectionChange::Inserted) ++inserts;
  });
  row->SetIsExpanded(true);
  EXPECT_EQ(Names(*row), (std::vector<std::string>{"sub", "a.txt", "empty"}));
  EXPECT_EQ(inserts, 1) << "a folder's rows arrive in one insertion";
  // The filled rows learn their position and parent row: the last of three sits at index 2 and
  // points back at the expanded row.
  EXPECT_EQ(row->Children()[2]->IndexInParent, 2);
  EXPECT_EQ(row->Children()[2]->ParentRow, row.get());

  // Pointer equality: collapsing and expanding again must not rebuild the children, or this
  // shared_ptr would differ.
  const auto first = row->Children()[0];
  row->SetIsExpanded(false);
  row->SetIsExpanded(true);
  EXPECT_EQ(row->Children()[0], first) << "re-expansion keeps the rows";
  EXPECT_EQ(row->Children()[1]->Children().Count(), 0u) << "a file has no placeholder";
  EXPECT_FALSE(row->Children()[2]->LoadChildrenAction) << "an empty folder has no placeholder";
  // sub's own placeholder is still its single child: expanding root fills one level only.
  EXPECT_EQ(row->Children()[0]->Children().Count(), 1u) << "the next level waits for its own expansion";
}

TEST(TreeRows, KeepTheSnapshotAliveAfterItIsReplaced) {
  testing::EnsureApplication();
  auto root = MakeRoot();
  AddChild(*root, "kept.txt", false);
  auto row = MainWindowViewModel::CreateUiNode(root);
  // Drops the test's handle to the snapshot before the first expansion, so filling the children
  // works only if the row holds the snapshot itself.
  root.reset();
  row->SetIsExpanded(true);
  ASSERT_EQ(row->Children().Count(), 1u);
  EXPECT_EQ(row->Children()[0]->Name(), "kept.txt");
}

TEST(TreeRows, CopyTheNodeAndComposeItsDisplayInfo) {
  testing::EnsureApplication();
  struct Case {
    const char* culture;
    bool isDirectory;
    std::int64_t size;
    std::int32_t files, folders;
    const char* expected;
  };
  // Under 1024 only bytes are shown, and from 1024 KB is added, e.g. 1536 / 1024 = 1.5 KB. Signs
  // carry through. Folders always list both counts, even when zero. Counts are not digit-grouped
  // (12345) while bytes are. de-DE swaps the decimal and grouping marks. For the int64 minimum,
  // -2^63 / 2^40 gives -8388608 TB.
  const Case cases[] = {
      {"en-US", false, 100, 0, 0, "(100 Bytes)"},
      {"en-US", false, 1023, 0, 0, "(1,023 Bytes)"},
      {"en-US", false, 1024, 0, 0, "(1 KB / 1,024 Bytes)"},
      {"en-US", false, 1536, 0, 0, "(1.5 KB / 1,536 Bytes)"},
      {"en-US", false, -2048, 0, 0, "(-2 KB / -2,048 Bytes)"},
      {"en-US", true, 1536, 3, 2, "(3 File, 2 Folder, 1.5 KB / 1,536 Bytes)"},
      {"en-US", true, 0, 0, 0, "(0 File, 0 Folder, 0 Bytes)"},
      {"en-US", true, 5, 12345, 0, "(12345 File, 0 Folder, 5 Bytes)"},
      {"ja-JP", true, 1536, 3, 2, "(3 ファイル, 2 フォルダ, 1.5 KB / 1,536 バイト)"},
      {"de-DE", false, 1536, 0, 0, "(1,5 KB / 1.536 Bytes)"},
      // The smallest numbers a snapshot may hold.
      {"en-US", true, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int32_t>::min(),
       std::numeric_limits<std::int32_t>::min(),
       "(-2147483648 File, -2147483648 Folder, -8388608 TB / -9,223,372,036,854,775,808 Bytes)"},
  };
  for (const Case& c : cases) {
    test::CultureGuard culture(c.culture);
    AclNode node;
    node.Name = "n";
    node.RelativePath = "x\\n";
    node.IsDirectory = c.isDirectory;
    node.Size = c.size;
    node.FileCount = c.files;
    node.DirectoryCount = c.folders;
    const auto row = MainWindowViewModel::CreateBasicUiNode(node);
    EXPECT_EQ(row->DisplayInfo(), c.expected) << c.culture << " " << c.size;
    EXPECT_EQ(row->RelativePath(), "x\\n");
    // A node that was never compared gets the dash icon and Gray. Applying NodeStatus::Mismatch
    // below turns the row's icon and colour to the red cross.
    EXPECT_EQ(row->StatusIcon().View(), "\u2796") << "never compared";
    EXPECT_EQ(row->StatusColor().View(), "Gray");
  }
  AclNode compared;
  NodeStatus::Mismatch().ApplyTo(compared);
  const auto row = MainWindowViewModel::CreateBasicUiNode(compared);
  EXPECT_EQ(row->StatusIcon().View(), "\u274C");
  EXPECT_EQ(row->StatusColor().View(), "Red");
}

TEST(TreeRows, RebuildOfTheTreesMakesOnlyTheRootRowsAndNewCollections) {
  testing::EnsureApplication();
  test::CultureGuard culture("en-US");
  MainWindowViewModel vm;
  // Keeps the old collection pointer so the test can show that the rebuild installs a new object
  // rather than clearing the old one.
  auto before = vm.SourceItems();
  testing::WaitFor(vm.RebuildUiTreesAsync());
  EXPECT_NE(vm.SourceItems(), before);
  EXPECT_TRUE(vm.SourceItems()->Empty());
  EXPECT_EQ(vm.StatusMessage(), "Ready");

  auto fileRoot = std::make_shared<AclNode>();
  fileRoot->Name = "only.txt";
  fileRoot->RelativePath = ".";
  vm.SetRootData(fileRoot);
  vm.SetDestRootData(MakeRoot());
  testing::WaitFor(vm.RebuildUiTreesAsync());
  ASSERT_EQ(vm.SourceItems()->Count(), 1u);
  // A root that is a file gets no placeholder, so the row starts with zero children. A destination
  // root is set too, so DestItems gets its own single root row.
  EXPECT_EQ((*vm.SourceItems())[0]->Children().Count(), 0u) << "a root that is a file has no placeholder";
  EXPECT_EQ(vm.DestItems()->Count(), 1u);
}

}  // namespace
}  // namespace zentorra::app
