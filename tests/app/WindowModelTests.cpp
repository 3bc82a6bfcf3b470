// The item models behind the trees, the difference list and the detail panes, checked by Qt's own
// model tester while the view model's collections change under them; and the colour texts.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTreeView>

#include "AppTestSupport.h"
#include "SnapshotBuilder.h"
#include "app/ViewModels/MainWindowViewModel.h"
#include "app/Views/ItemModels/AclEntryListModel.h"
#include "app/Views/ItemModels/FileSystemTreeModel.h"
#include "app/Views/ItemModels/FlatDiffListModel.h"
#include "app/Views/Looks/ColorText.h"

namespace zentorra::app {
namespace {

using testing::AddChild;
using testing::EnsureApplication;
using testing::MakeRoot;
using testing::MismatchRow;

// A root folder with `folders` subfolders of two files each, and one file.
AclNodePtr MakeTree(int folders) {
  // For folders = 3 the root gets folder0..folder2, each with a.txt and b.txt, then file.txt last,
  // 4 rows in all once expanded.
  AclNodePtr root = MakeRoot("top");
  for (int i = 0; i < folders; ++i) {
    AclNode& folder = AddChild(*root, "folder" + std::to_string(i), true);
    AddChild(folder, "a.txt", false, 10);
    AddChild(folder, "b.txt", false, 20);
  }
  AddChild(*root, "file.txt", false, 5);
  return root;
}

// Each call builds a fresh root row in a new collection, so a later SetRoots gets rows the model
// has never seen.
std::shared_ptr<FileSystemNodeItems> RowsOf(const AclNodePtr& root) {
  auto rows = std::make_shared<FileSystemNodeItems>();
  rows->Add(MainWindowViewModel::CreateUiNode(root));
  return rows;
}

TEST(FileSystemTreeModel, FollowsTheRowsAsFoldersAreExpandedUnderTheModelTester) {
  EnsureApplication();
  FileSystemTreeModel model;
  // In Fatal mode the tester aborts on the first broken model rule, and it checks after every
  // signal the model emits, so each step below is also a consistency check.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QTreeView view;
  // A real view is attached so the model answers a view's queries while its rows change.
  view.setModel(&model);
  model.SetRoots(RowsOf(MakeTree(3)));

  const QModelIndex root = model.index(0, 0);
  ASSERT_TRUE(root.isValid());
  // Before its first expansion a folder holds its placeholder row.
  ASSERT_EQ(model.rowCount(root), 1);
  EXPECT_TRUE(model.RowAt(model.index(0, 0, root))->IsDummyNode());
  // hasChildren is true because of the placeholder row, which lets the view draw an expand arrow
  // before anything is loaded.
  EXPECT_TRUE(model.hasChildren(root));

  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  model.RowAt(root)->SetIsExpanded(true);
  // 3 folders plus file.txt give 4 rows, with file.txt at index 3 because MakeTree adds it last.
  ASSERT_EQ(model.rowCount(root), 4);
  EXPECT_EQ(model.index(3, 0, root).data().toString(), QStringLiteral("file.txt"));
  EXPECT_EQ(inserted.size(), 1) << "a folder's rows reach the views as one insertion";
  // Parents come back in O(1) and match the rows.
  const QModelIndex folder = model.index(1, 0, root);
  EXPECT_EQ(model.parent(folder), root);
  EXPECT_EQ(model.IndexOf(model.RowAt(folder)), folder);
  // A file row is flagged as never having children, so views need not ask for its child count.
  EXPECT_TRUE(model.flags(model.index(3, 0, root)).testFlag(Qt::ItemNeverHasChildren));

  model.RowAt(folder)->SetIsExpanded(true);
  ASSERT_EQ(model.rowCount(folder), 2);
  EXPECT_EQ(model.parent(model.index(1, 0, folder)), folder);
  EXPECT_EQ(model.SharedRowAt(model.index(1, 0, folder))->Name(), "b.txt");

  // A row change reaches the view as a change of its index.
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  model.RowAt(folder)->SetName("renamed");
  ASSERT_EQ(changed.size(), 1);
  // The first argument of dataChanged is its top-left index, which here must be the renamed
  // folder's own index.
  EXPECT_EQ(changed.front().front().value<QModelIndex>(), folder);

  // Rows filled without an expansion arrive too.
  const QModelIndex other = model.index(2, 0, root);
  // Calling the load action directly, without SetIsExpanded, still has to reach the model as
  // inserted rows.
  model.RowAt(other)->LoadChildrenAction();
  EXPECT_EQ(model.rowCount(other), 2);

  // New rows replace the old ones with a reset; the old rows may then go.
  model.SetRoots(RowsOf(MakeTree(1)));
  // The new root is unexpanded again, so its one row is the placeholder. Passing nullptr leaves
  // the model with no rows at all.
  EXPECT_EQ(model.rowCount(model.index(0, 0)), 1);
  model.SetRoots(nullptr);
  EXPECT_EQ(model.rowCount(), 0);
}

TEST(FileSystemTreeModel, AccessibleTextIsWhatTheRowShows) {
  EnsureApplication();
  FileSystemTreeModel model;
  auto rows = RowsOf(MakeTree(0));
  model.SetRoots(rows);
  const FileSystemNodeItem& row = *(*rows)[0];
  // The accessible text joins the status icon, the name and the display info with single spaces.
  EXPECT_EQ(model.index(0, 0).data(Qt::AccessibleTextRole).toString().toStdString(),
            std::string(row.StatusIcon().View()) + " top " + row.DisplayInfo());
}

TEST(FlatDiffListModel, FollowsItsCollectionUnderTheModelTester) {
  EnsureApplication();
  FlatDiffListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  auto rows =
      std::make_shared<FlatDiffItems>(std::vector<FlatDiffItemViewModelPtr>{MismatchRow("a"), MismatchRow("b")});
  model.SetRows(rows);
  EXPECT_EQ(model.rowCount(), 2);
  // Inserting at 1 and then removing 0 turns a, b into between, b. The model must follow both
  // changes in order.
  rows->Insert(1, MismatchRow("between"));
  rows->RemoveAt(0);
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.index(0).data().toString(), QStringLiteral("between"));
  // For a row made by MismatchRow, the accessible text adds the status after a comma, and the
  // description carries the destination path.
  EXPECT_EQ(model.index(0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("between, Rights Mismatch"));
  EXPECT_EQ(model.index(0).data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Dest: /data/between"));
  EXPECT_EQ(model.IndexOf(model.RowAt(model.index(1))), model.index(1));
  rows->Clear();
  EXPECT_EQ(model.rowCount(), 0);
  // A null collection is accepted and reads as empty.
  model.SetRows(nullptr);
  EXPECT_EQ(model.rowCount(), 0);
}

TEST(AclEntryListModel, ShowsRightsInBracketsEvenWhenEmpty) {
  EnsureApplication();
  AclEntryListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  auto rows = std::make_shared<AclEntryDisplays>();
  model.SetRows(rows);
  auto entry = std::make_shared<AclEntryDisplay>();
  entry->Identity = InternedString::Intern("Everyone");
  rows->Add(entry);
  auto differs = std::make_shared<AclEntryDisplay>();
  differs->Identity = InternedString::Intern("Users");
  differs->Rights = InternedString::Intern("Read");
  differs->Note = "Dest: Modify";
  rows->Add(differs);
  // Rights are always bracketed, empty ones as [], and a note, when present, follows after a
  // space.
  EXPECT_EQ(model.index(0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Everyone []"));
  EXPECT_EQ(model.index(1).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Users [Read] Dest: Modify"));
}

// Colour names match without regard to case, #RRGGBB is opaque, and #AARRGGBB puts alpha first
// (0x80FF0000 is half-transparent red). Unknown names and malformed codes give kFallbackColor.
TEST(ColorText, NamesAndCodesBecomeTheirColoursAnythingElseTheFallback) {
  const struct {
    const char* Text;
    QRgb Expected;
  } cases[] = {
      {"Green", 0xFF008000},   {"Red", 0xFFFF0000},     {"DarkOrange", 0xFFFF8C00}, {"Blue", 0xFF0000FF},
      {"Gray", 0xFF808080},    {"green", 0xFF008000},   {"#999999", 0xFF999999},    {"#FFEBEE", 0xFFFFEBEE},
      {"#ffebee", 0xFFFFEBEE}, {"#80FF0000", 0x80FF0000}, {"", kFallbackColor},      {"Purple", kFallbackColor},
      {"#12345", kFallbackColor}, {"#GGGGGG", kFallbackColor}, {"#", kFallbackColor},
  };
  for (const auto& c : cases) {
    // Comparing rgba() also checks alpha, so an opaque result for the #80 code would fail.
    EXPECT_EQ(ColorFromText(c.Text).rgba(), c.Expected) << c.Text;
  }
}

}  // namespace
}  // namespace zentorra::app
