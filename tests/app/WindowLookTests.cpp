// What the window looks like where a fault can be told from a colour: the band of a selected tree
// row under the pointer, the text of a disabled view-mode box, and the emoji of a pane's note.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QListView>
#include <QTest>
#include <QTreeView>

#include "AppTestSupport.h"
#include "SnapshotBuilder.h"
#include "app/App.h"
#include "app/Foundation/WorkPool.h"
#include "app/Models/AclEntryDisplay.h"
#include "app/Views/Delegates/AclEntryDelegate.h"
#include "app/Views/ItemModels/AclEntryListModel.h"
#include "app/Views/Looks/WindowStyles.h"
#include "app/Views/Window/MainWindow.h"

namespace zentorra::app {
namespace {

using testing::EnsureApplication;
using testing::WaitFor;

TEST(WindowLook, ASelectedTreeRowUnderThePointerIsOneColourAcrossItsIndentAndArrow) {
  EnsureApplication();
  MainWindow window;
  window.resize(1200, 800);
  MainWindowViewModel& vm = *window.DataContext();
  AclNodePtr root = testing::MakeRoot("root");
  AclNode& folder = testing::AddChild(*root, "folder", true);
  testing::AddChild(folder, "inner.txt", false, 10);
  vm.SetRootData(root);
  WaitFor(vm.RebuildUiTreesAsync());
  window.show();
  QTreeView& tree = *window.Controls().SourceTree;
  const QModelIndex top = tree.model()->index(0, 0);
  tree.expand(top);
  const QModelIndex child = tree.model()->index(0, 0, top);
  tree.setCurrentIndex(child);

  const QRect row = tree.visualRect(child);
  ASSERT_GT(row.left(), 10) << "the child row is indented";
  const int middle = row.center().y();
  for (const bool underPointer : {false, true}) {
    QTest::mouseMove(tree.viewport(), underPointer ? QPoint(row.right() - 5, middle) : QPoint(5, 5000));
    QCoreApplication::processEvents();
    const QImage image = tree.viewport()->grab().toImage();
    const QColor expected = SelectedItemBackground(underPointer);
    EXPECT_EQ(image.pixelColor(2, middle), expected) << "indent, under the pointer: " << underPointer;
    EXPECT_EQ(image.pixelColor(row.right() - 2, middle), expected) << "row, under the pointer: " << underPointer;
  }
  WorkPool().waitForDone();
}

// Pixels of a strong blue, as the "Folders Only" label is drawn while enabled.
int BluePixels(QWidget& widget) {
  const QImage image = widget.grab().toImage();
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      count += c.blue() > c.red() + 80 && c.blue() > c.green() + 20;
    }
  }
  return count;
}

TEST(WindowLook, ADisabledViewModeBoxDrawsItsTextInTheDisabledColour) {
  EnsureApplication();
  MainWindow window;
  window.show();
  QCheckBox& folders = *window.Controls().ShowOnlyDiffFolders;
  ASSERT_FALSE(folders.isEnabled());
  EXPECT_EQ(BluePixels(folders), 0);
  window.DataContext()->SetShowOnlyDiff(true);
  ASSERT_TRUE(folders.isEnabled());
  EXPECT_GT(BluePixels(folders), 20);
  window.DataContext()->SetShowOnlyDiff(false);
  WorkPool().waitForDone();
  QCoreApplication::processEvents();
}

// Pixels of the yellow that the colour emoji "⚠️" is drawn in; no blend of the note's text colour
// (#EF6C00) with its box (#FFF3E0) is that green and that little blue at once.
int YellowPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      count += c.red() > 200 && c.green() > 185 && c.blue() < 80;
    }
  }
  return count;
}

TEST(WindowLook, APaneNoteDrawsItsEmojiInColour) {
  App::ApplyLook(EnsureApplication());  // Inter, which has a plain "⚠" of its own
  QListView pane;
  pane.resize(500, 60);
  AclEntryListModel model;
  pane.setModel(&model);
  pane.setItemDelegate(new AclEntryDelegate(&pane));
  auto rows = std::make_shared<AclEntryDisplays>();
  model.SetRows(rows);
  auto missing = std::make_shared<AclEntryDisplay>();
  missing->Identity = InternedString::Intern("Everyone");
  missing->Rights = InternedString::Intern("Read");
  missing->Note = "\u26A0\uFE0F User missing in Dest";
  missing->EntryKind = AclEntryMissing;
  rows->Add(missing);
  pane.show();
  QCoreApplication::processEvents();
  EXPECT_GT(YellowPixels(pane.viewport()->grab().toImage()), 5);
}

}  // namespace
}  // namespace zentorra::app
