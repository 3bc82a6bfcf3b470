// The difference list without the mouse: Tab, the arrows and the keys of a row's commands, the
// row's menu, what a screen reader finds of the rows, the painted buttons' looks, and the window
// closing over a filled list.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include "AppTestSupport.h"
#include "CultureGuard.h"
#include "FakeFileManager.h"
#include "Resources/AppStrings.h"
#include "SnapshotBuilder.h"
#include "app/Foundation/WorkPool.h"
#include "app/Views/DiffList/DiffRowDelegate.h"
#include "app/Views/Text/QtText.h"
#include "app/Views/Window/MainWindow.h"

namespace zentorra::app {
namespace {

using Button = DiffRowDelegate::Button;
using testing::EnsureApplication;
using testing::MismatchRow;

QString Text(std::string_view key) { return ToQString(AppStrings::Lookup(key).value_or("?")); }

// The window, shown and active, with the difference list of three rows: a.txt, b.txt and c.
// Its texts are those of the UI culture current when it is made.
struct ShownDiffList {
  ShownDiffList() {
    window.resize(1200, 800);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    MainWindowViewModel& vm = *window.DataContext();
    vm.SetShowOnlyDiff(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !vm.IsScanning(); }));
    vm.SetFlatDiffItems(std::make_shared<FlatDiffItems>(
        std::vector<FlatDiffItemViewModelPtr>{MismatchRow("a.txt"), MismatchRow("b.txt"), MismatchRow("c")}));
    EXPECT_TRUE(testing::WaitForRowsLaidOut(List(), 3));
  }
  // A change of view mode starts a rebuild that nobody awaits; it ends before its view model.
  ~ShownDiffList() {
    for (int round = 0; round < 3; ++round) {
      WorkPool().waitForDone();
      QCoreApplication::processEvents();
    }
  }
  QListView& List() { return *window.Controls().DiffList; }
  DiffRowDelegate& Delegate() { return *qobject_cast<DiffRowDelegate*>(List().itemDelegate()); }
  QModelIndex Row(int row) { return List().model()->index(row, 0); }
  QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

  MainWindow window;
};

// What the fake file manager was asked to show, as local paths.
QStringList ShownPaths(const testing::FakeFileManager& manager) {
  QStringList paths;
  for (const QString& uri : manager.Shown) paths.push_back(QUrl(uri).toLocalFile());
  return paths;
}

TEST(DiffListKeyboard, TabReachesTheListAndItsKeysRunTheCurrentRowsCommands) {
  EnsureApplication();
  testing::ServedFileManager files;  // first: the program's bus connection is made on first use
  if (!files.Serving()) GTEST_SKIP() << "no private session bus";
  testing::FakeTopLevel topLevel;
  ShownDiffList shown;
  QListView& list = shown.List();

  shown.window.Controls().Source.PathBox->setFocus(Qt::OtherFocusReason);
  for (int presses = 0; presses < 40 && !list.hasFocus(); ++presses)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_TRUE(list.hasFocus()) << "Tab never reached the difference list";
  EXPECT_EQ(list.currentIndex(), shown.Row(0)) << "the list's first row becomes current with the focus";
  QTest::keyClick(&list, Qt::Key_Down);
  ASSERT_EQ(list.currentIndex(), shown.Row(1));

  // The current row wears the focus frame; the others do not.
  const QImage rows = list.viewport()->grab().toImage();
  const auto frameAt = [&](int row) {
    const QRect rect = list.visualRect(shown.Row(row));
    return rows.pixelColor(rect.left(), rect.center().y()) == QColor(0xFF0078D4);
  };
  EXPECT_TRUE(frameAt(1));
  EXPECT_FALSE(frameAt(0));

  // Ctrl+C copies the row's absolute path through the window's clipboard, not Qt's display text.
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !topLevel.ClipboardText.empty(); }));
  EXPECT_EQ(topLevel.ClipboardText, "/data/b.txt");
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());

  // Return and the keypad's Enter show the row in the file manager.
  QTest::keyClick(&list, Qt::Key_Return);
  QTest::keyClick(&list, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return files.Manager.Shown.size() == 2; }));
  EXPECT_EQ(ShownPaths(files.Manager), (QStringList{"/data/b.txt", "/data/b.txt"}));
  EXPECT_EQ(list.currentIndex(), shown.Row(1)) << "the keys leave the current row where it is";
}

TEST(DiffListKeyboard, TheMenuKeysAndARightClickOpenTheRowsMenu) {
  EnsureApplication();
  testing::FakeTopLevel topLevel;
  ShownDiffList shown;
  QListView& list = shown.List();
  list.setFocus(Qt::TabFocusReason);
  list.setCurrentIndex(shown.Row(1));
  const QRect current(list.viewport()->mapToGlobal(list.visualRect(shown.Row(1)).topLeft()),
                      list.visualRect(shown.Row(1)).size());

  // Each way of opening; the menu runs its first entry (Copy Path) for the row it was opened for.
  const struct {
    const char* Way;
    std::function<void()> Open;
    const char* CopiedPath;
  } ways[] = {
      {"context-menu key", [&] { QTest::keyClick(&list, Qt::Key_Menu); }, "/data/b.txt"},
      {"Shift+F10", [&] { QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier); }, "/data/b.txt"},
      {"right click",
       [&] {
         const QPoint point = list.visualRect(shown.Row(2)).center();
         QContextMenuEvent click(QContextMenuEvent::Mouse, point, list.viewport()->mapToGlobal(point));
         QApplication::sendEvent(list.viewport(), &click);
       },
       "/data/c"},
  };
  for (const auto& way : ways) {
    topLevel.ClipboardText.clear();
    way.Open();
    QMenu* menu = shown.OpenMenu();
    ASSERT_TRUE(menu) << way.Way;
    QStringList texts;
    for (const QAction* action : menu->actions()) texts.push_back(action->text());
    EXPECT_EQ(texts, (QStringList{Text("UiCopyPath"), Text("UiOpenExplorer")})) << way.Way;
    if (std::string_view(way.Way) != "right click") {
      EXPECT_TRUE(current.adjusted(0, 0, 0, 1).contains(menu->geometry().topLeft())) << way.Way << ": by the row";
    }
    menu->setActiveAction(menu->actions().at(0));
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !topLevel.ClipboardText.empty(); })) << way.Way;
    EXPECT_EQ(topLevel.ClipboardText, way.CopiedPath) << way.Way;
    EXPECT_FALSE(shown.OpenMenu()) << way.Way << ": the menu closes";
  }
}

TEST(DiffListAccessibility, RowsOfferTheirCommandsAsActionsInTheUiLanguage) {
  EnsureApplication();
  testing::ServedFileManager files;
  if (!files.Serving()) GTEST_SKIP() << "no private session bus";
  testing::FakeTopLevel topLevel;
  QStringList englishActions;
  for (const char* culture : {"en-US", "ja-JP"}) {
    test::CultureGuard guard(culture);
    ShownDiffList shown;
    QListView& list = shown.List();
    QAccessibleInterface* listInterface = QAccessible::queryAccessibleInterface(&list);
    ASSERT_TRUE(listInterface) << culture;
    EXPECT_EQ(listInterface->role(), QAccessible::List);
    ASSERT_EQ(listInterface->childCount(), 3);

    QAccessibleInterface* row = listInterface->child(1);
    ASSERT_TRUE(row) << culture;
    EXPECT_EQ(listInterface->child(1), row) << "a row is one interface while the rows stay";
    EXPECT_EQ(row->parent(), listInterface);
    EXPECT_EQ(listInterface->indexOfChild(row), 1);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("b.txt, Rights Mismatch"));
    EXPECT_EQ(row->text(QAccessible::Description), QStringLiteral("Dest: /data/b.txt"));

    QAccessibleActionInterface* actions = row->actionInterface();
    ASSERT_TRUE(actions) << culture;
    const QStringList names = actions->actionNames();
    EXPECT_EQ(names, (QStringList{Text("UiCopyPath"), Text("UiOpenExplorer")})) << culture;
    if (englishActions.isEmpty()) englishActions = names;
    else EXPECT_NE(names, englishActions) << "the actions follow the UI language";

    topLevel.ClipboardText.clear();
    files.Manager.Shown.clear();
    actions->doAction(Text("UiCopyPath"));
    actions->doAction(Text("UiOpenExplorer"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !files.Manager.Shown.isEmpty(); })) << culture;
    EXPECT_EQ(topLevel.ClipboardText, "/data/b.txt") << culture;
    EXPECT_EQ(ShownPaths(files.Manager), QStringList{"/data/b.txt"}) << culture;
    EXPECT_FALSE(shown.window.DataContext()->SelectedFlatDiffItem()) << "an action, as a click, selects nothing";

    // The focused row is the list's focus child, and says so.
    list.setFocus(Qt::TabFocusReason);
    list.setCurrentIndex(shown.Row(2));
    QAccessibleInterface* focused = listInterface->focusChild();
    ASSERT_TRUE(focused) << culture;
    EXPECT_EQ(listInterface->indexOfChild(focused), 2);
    EXPECT_TRUE(focused->state().focused);
    EXPECT_TRUE(focused->state().selected);
    EXPECT_FALSE(row->state().focused);

    // New rows: the interfaces of the old ones are gone, the list answers with the new.
    const QAccessible::Id oldRow = QAccessible::uniqueId(row);
    shown.window.DataContext()->SetFlatDiffItems(
        std::make_shared<FlatDiffItems>(std::vector<FlatDiffItemViewModelPtr>{MismatchRow("x")}));
    EXPECT_FALSE(QAccessible::accessibleInterface(oldRow));
    ASSERT_EQ(listInterface->childCount(), 1);
    EXPECT_EQ(listInterface->child(0)->text(QAccessible::Name), QStringLiteral("x, Rights Mismatch"));
  }
}

TEST(DiffListPointer, TheButtonUnderThePointerLooksHoveredAndPressed) {
  EnsureApplication();
  testing::FakeTopLevel topLevel;
  ShownDiffList shown;
  QListView& list = shown.List();
  const DiffRowDelegate& delegate = shown.Delegate();
  const QModelIndex row = shown.Row(1);
  const QRect copy = delegate.ButtonRect(list.visualRect(row), Button::CopyPath);
  const auto looks = [&] { return list.viewport()->grab(copy).toImage(); };
  const auto state = [&](Button button) { return delegate.ButtonState(row, button); };
  const QImage plain = looks();

  QTest::mouseMove(list.viewport(), copy.center());
  EXPECT_TRUE(state(Button::CopyPath).testFlag(QStyle::State_MouseOver));
  EXPECT_FALSE(state(Button::OpenFolder).testFlag(QStyle::State_MouseOver));
  const QImage hovered = looks();
  EXPECT_NE(hovered, plain);

  QTest::mousePress(list.viewport(), Qt::LeftButton, {}, copy.center());
  EXPECT_TRUE(state(Button::CopyPath).testFlag(QStyle::State_Sunken));
  EXPECT_NE(looks(), hovered);
  QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, copy.center());
  EXPECT_FALSE(state(Button::CopyPath).testFlag(QStyle::State_Sunken));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !topLevel.ClipboardText.empty(); })) << "the click copied nothing";
  topLevel.ClipboardText.clear();

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(list.viewport(), &leave);
  EXPECT_FALSE(state(Button::CopyPath).testFlag(QStyle::State_MouseOver));
  EXPECT_EQ(list.viewport()->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(looks(), plain);

  // A press on the button let go below the rows: the button is up again, and a later press on
  // the row's text let go on the button is no click.
  const QPoint belowRows(copy.center().x(), list.visualRect(shown.Row(2)).bottom() + 40);
  QTest::mousePress(list.viewport(), Qt::LeftButton, {}, copy.center());
  QTest::mouseMove(list.viewport(), belowRows);
  QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, belowRows);
  EXPECT_FALSE(state(Button::CopyPath).testFlag(QStyle::State_Sunken));
  const QPoint rowText = list.visualRect(row).topLeft() + QPoint(60, 10);
  QTest::mousePress(list.viewport(), Qt::LeftButton, {}, rowText);
  QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, copy.center());
  QCoreApplication::processEvents();
  EXPECT_TRUE(topLevel.ClipboardText.empty()) << topLevel.ClipboardText;
}

// The rows move under a pointer that stands still, or are replaced: the hover look and the hand
// cursor go with the pointer, not with the row that was under it.
TEST(DiffListPointer, TheHoverFollowsThePointerWhenTheRowsMoveOrChange) {
  EnsureApplication();
  ShownDiffList shown;
  QListView& list = shown.List();
  std::vector<FlatDiffItemViewModelPtr> rows;
  for (int i = 0; i < 200; ++i) rows.push_back(MismatchRow("f" + std::to_string(i)));
  shown.window.DataContext()->SetFlatDiffItems(std::make_shared<FlatDiffItems>(std::move(rows)));
  ASSERT_TRUE(testing::WaitForRowsLaidOut(list, 200));
  const DiffRowDelegate& delegate = shown.Delegate();
  const QRect copy = delegate.ButtonRect(list.visualRect(shown.Row(0)), Button::CopyPath);
  QTest::mouseMove(list.viewport(), copy.center());
  ASSERT_TRUE(delegate.ButtonState(shown.Row(0), Button::CopyPath).testFlag(QStyle::State_MouseOver));

  list.verticalScrollBar()->setValue(list.verticalScrollBar()->value() + 3 * list.visualRect(shown.Row(0)).height());
  const QModelIndex under = list.indexAt(copy.center());
  ASSERT_TRUE(under.isValid());
  ASSERT_NE(under, shown.Row(0));
  EXPECT_FALSE(delegate.ButtonState(shown.Row(0), Button::CopyPath).testFlag(QStyle::State_MouseOver));
  EXPECT_TRUE(delegate.ButtonState(under, Button::CopyPath).testFlag(QStyle::State_MouseOver));

  shown.window.DataContext()->SetFlatDiffItems(std::make_shared<FlatDiffItems>());
  ASSERT_TRUE(testing::WaitForRowsLaidOut(list, 0));
  EXPECT_TRUE(QTest::qWaitFor([&] { return list.viewport()->cursor().shape() == Qt::ArrowCursor; }));
}

// Run under the address and undefined-behaviour sanitizers, this shows that the list's last events
// read nothing of a half-destroyed list.
TEST(DiffListLifetime, ClosingTheWindowOverAFilledListTakesTheRowInterfacesWithIt) {
  EnsureApplication();
  QAccessible::Id rowInterface = 0;
  {
    ShownDiffList shown;
    QListView& list = shown.List();
    const QRect open = shown.Delegate().ButtonRect(list.visualRect(shown.Row(0)), Button::OpenFolder);
    QTest::mouseMove(list.viewport(), open.center());
    rowInterface = QAccessible::uniqueId(QAccessible::queryAccessibleInterface(&list)->child(0));
    shown.window.close();
  }
  EXPECT_FALSE(QAccessible::accessibleInterface(rowInterface));
}

}  // namespace
}  // namespace zentorra::app
