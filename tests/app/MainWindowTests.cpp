// The main window driven through its widgets, offscreen: texts, the enabled and visible rules,
// the two-way bindings, the trees and panes, the difference-row buttons and the failure boundary.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QInputDevice>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <fstream>

#include "AppTestSupport.h"
#include "Helpers/Culture.h"
#include "Resources/AppStrings.h"
#include "SnapshotBuilder.h"
#include "app/App.h"
#include "app/Foundation/WorkPool.h"
#include "app/Views/DiffList/DiffRowDelegate.h"
#include "app/Views/ItemModels/AclEntryListModel.h"
#include "app/Views/ItemModels/FileSystemTreeModel.h"
#include "app/Views/ItemModels/FlatDiffListModel.h"
#include "app/Views/Text/QtText.h"
#include "app/Views/Window/MainWindow.h"

namespace zentorra::app {
namespace {

// QTest's input events create Qt's input devices, which register in a list that Qt destroys at
// exit before the test process's static QApplication; a device deleted after that list crashes
// the process after every test has passed. The devices go while the application still exists.
class InputDevicesGoFirst final : public ::testing::Environment {
 public:
  // Runs once, after every test has ended but while the static QApplication still lives, so Qt's
  // own exit teardown later finds no input device left to delete.
  void TearDown() override {
    // The device list is copied before the loop, so the loop walks a fixed list rather than the
    // registry that each deletion may change.
    const QList<const QInputDevice*> devices = QInputDevice::devices();
    for (const QInputDevice* device : devices) delete device;
  }
};
// Registered from a static initializer so the environment is in place before any test runs. Google
// Test owns the environment and deletes it, and the returned pointer is kept only to force the
// call.
[[maybe_unused]] const auto* const inputDevicesGoFirst = ::testing::AddGlobalTestEnvironment(new InputDevicesGoFirst);

using testing::EnsureApplication;
using testing::MakeRoot;
using testing::MismatchRow;
using testing::WaitFor;
using testing::WaitForRowsLaidOut;

// Looks up a string key and converts it for comparing with widget texts. A key with no string
// gives "?".
QString Text(std::string_view key) { return ToQString(AppStrings::Lookup(key).value_or("?")); }

// The window as the application makes it: its own view model replaced by a second one.
struct WindowFixture : ::testing::Test {
  // The window is not shown here. Tests that need focus, key or mouse input show it themselves.
  void SetUp() override {
    EnsureApplication();
    window = std::make_unique<MainWindow>();
    window->SetDataContext(std::make_shared<MainWindowViewModel>());
    window->resize(1200, 800);
  }
  // A change of view mode starts a rebuild that nobody awaits; it must end before its view model
  // goes with the window.
  void TearDown() override {
    // Done in rounds: events handled after the pool drains may start more pooled work, and that
    // work may post further events.
    for (int round = 0; round < 3; ++round) {
      WorkPool().waitForDone();
      QCoreApplication::processEvents();
    }
  }
  // The view model the window is bound to now, which after SetUp is the replacement, not the
  // window's first one.
  MainWindowViewModel& vm() { return *window->DataContext(); }
  const MainWindowControls& c() { return window->Controls(); }
  // Uses isVisibleTo rather than isVisible, so a widget's visibility is judged against the window
  // even while the window itself is hidden.
  bool Shown(QWidget* widget) { return widget->isVisibleTo(window.get()); }

  std::unique_ptr<MainWindow> window;
};

// Builds its own window besides the fixture's, so it can keep a handle on the view model that gets
// replaced.
TEST_F(WindowFixture, BindsToTheViewModelThatReplacedItsOwn) {
  EnsureApplication();
  MainWindow fresh;
  const std::shared_ptr<MainWindowViewModel> first = fresh.DataContext();
  auto second = std::make_shared<MainWindowViewModel>();
  fresh.SetDataContext(second);
  // Right after the switch, the title and status come from the new view model's starting values.
  EXPECT_EQ(fresh.windowTitle().toStdString(), MainWindowViewModel::GetDeterministicWindowTitle());
  EXPECT_EQ(fresh.Controls().StatusText->text(), Text("StatusReady"));

  // Changes on the dropped view model must reach no widget: the status stays Ready and the path
  // box stays empty.
  first->SetStatusMessage("from the first");
  first->SetSourceFolderPath("/first");
  EXPECT_EQ(fresh.Controls().StatusText->text(), Text("StatusReady"));
  EXPECT_TRUE(fresh.Controls().Source.PathBox->text().isEmpty());
  second->SetWindowTitle("second");
  second->SetStatusMessage("from the second");
  EXPECT_EQ(fresh.windowTitle(), QStringLiteral("second"));
  EXPECT_EQ(fresh.Controls().StatusText->text(), QStringLiteral("from the second"));
}

// Each culture gets a freshly made window, because the texts are read when the window is built.
TEST(MainWindowTexts, EveryTextInBothLanguages) {
  EnsureApplication();
  for (const char* culture : {"en-US", "ja-JP"}) {
    // Set before the window is made, so every lookup in this pass, including Text(), uses this
    // culture.
    Culture::SetUiCulture(culture);
    MainWindow window;
    const MainWindowControls& c = window.Controls();
    // Gives the skipped-count label a number to put into its template, checked below.
    window.DataContext()->SetScanErrorCount(3);
    const struct {
      QString Shown;
      const char* Key;
    } texts[] = {
        {c.Title->text(), "UiTitle"},
        {c.ShowOnlyDiff->text(), "UiShowOnlyDiff"},
        {c.ShowOnlyDiffFolders->text(), "UiShowOnlyDiffFolders"},
        {c.LegendLabels[0]->accessibleName(), "UiLegend"},
        {c.LegendLabels[1]->accessibleName(), "UiMatch"},
        {c.LegendLabels[2]->accessibleName(), "UiMismatch"},
        {c.LegendLabels[3]->accessibleName(), "UiMissing"},
        {c.LegendLabels[4]->accessibleName(), "UiExtra"},
        {c.Source.Heading->text(), "UiSourceHeader"},
        {c.Dest.Heading->text(), "UiDestHeader"},
        {c.Source.PathLabel->text(), "UiPath"},
        {c.Dest.PathLabel->text(), "UiPath"},
        {c.Source.Browse->text(), "UiBrowse"},
        {c.Dest.Browse->text(), "UiBrowse"},
        {c.Source.Load->text(), "UiLoad"},
        {c.Dest.Load->text(), "UiLoad"},
        {c.Source.Save->text(), "UiSave"},
        {c.Dest.Save->text(), "UiSave"},
        {c.Source.Action->text(), "UiScan"},
        {c.Dest.Action->text(), "UiCompare"},
        {c.SourcePane.Heading->text(), "UiSourceAclDetails"},
        {c.DestPane.Heading->text(), "UiDestAclDetails"},
        {c.ExportDiffLog->text(), "UiExportDiffLog"},
        {c.ExportErrorLog->text(), "UiExportErrorLog"},
        {c.Cancel->text(), "UiCancel"},
        {c.StatusText->text(), "StatusReady"},
    };
    for (const auto& text : texts) EXPECT_EQ(text.Shown, Text(text.Key)) << culture << " " << text.Key;
    // The template's "{0}" placeholder is filled with the count set above, 3.
    EXPECT_EQ(c.SkippedCount->accessibleName(), Text("UiSkipCount").replace(QStringLiteral("{0}"), QStringLiteral("3")))
        << culture;
    // Every control a screen reader can land on is named.
    for (QWidget* named : {static_cast<QWidget*>(c.Source.PathBox), static_cast<QWidget*>(c.SourceTree),
                           static_cast<QWidget*>(c.DestTree), static_cast<QWidget*>(c.DiffList),
                           static_cast<QWidget*>(c.SourcePane.List), static_cast<QWidget*>(c.ShowOnlyDiff)}) {
      EXPECT_FALSE(named->accessibleName().isEmpty()) << culture;
    }
  }
  // Restores English for the tests that follow, some of which compare against literal English
  // texts.
  Culture::SetUiCulture("en-US");
}

// Runs unshown, so every visibility check goes through Shown().
TEST_F(WindowFixture, EnabledAndVisibleFollowTheViewModel) {
  // Right after start, with no data.
  EXPECT_FALSE(c().Source.Save->isEnabled());
  EXPECT_FALSE(c().Dest.Save->isEnabled());
  EXPECT_FALSE(c().Dest.Action->isEnabled());
  EXPECT_TRUE(c().Source.Action->isEnabled());
  EXPECT_FALSE(c().ShowOnlyDiffFolders->isEnabled());
  for (QWidget* hidden : {static_cast<QWidget*>(c().Progress), static_cast<QWidget*>(c().Cancel),
                          static_cast<QWidget*>(c().SkippedCount), static_cast<QWidget*>(c().ExportDiffLog),
                          static_cast<QWidget*>(c().ExportErrorLog), static_cast<QWidget*>(c().DiffListFrame)}) {
    EXPECT_FALSE(Shown(hidden)) << hidden->metaObject()->className();
  }
  EXPECT_TRUE(Shown(c().TreeArea));

  // A source tree alone enables the source Save and the Compare action. The destination Save needs
  // a destination tree of its own.
  vm().SetRootData(MakeRoot());
  EXPECT_TRUE(c().Source.Save->isEnabled());
  EXPECT_TRUE(c().Dest.Action->isEnabled());
  vm().SetDestRootData(MakeRoot());
  EXPECT_TRUE(c().Dest.Save->isEnabled());
  EXPECT_TRUE(Shown(c().ExportDiffLog));

  // The count and the flag are separate properties. The label and the error-log button follow the
  // flag, while the label's text carries the count.
  vm().SetScanErrorCount(1234);
  vm().SetHasScanErrors(true);
  EXPECT_TRUE(Shown(c().SkippedCount));
  EXPECT_TRUE(Shown(c().ExportErrorLog));
  // The expected text is English, which the culture reset at the end of the texts test ensures.
  EXPECT_EQ(c().SkippedCount->accessibleName(), QStringLiteral("\u26A0\uFE0F Skipped: 1234"));
  vm().SetHasScanErrors(false);
  EXPECT_FALSE(Shown(c().SkippedCount));
  EXPECT_FALSE(Shown(c().ExportErrorLog));

  // A running operation shows the bar and Cancel, and leaves everything else usable.
  vm().SetIsScanning(true);
  EXPECT_TRUE(Shown(c().Progress));
  EXPECT_TRUE(Shown(c().Cancel));
  EXPECT_TRUE(c().Cancel->isEnabled());
  EXPECT_TRUE(c().Dest.Action->isEnabled());
  EXPECT_TRUE(c().Source.Browse->isEnabled() && c().Source.Load->isEnabled() && c().Source.PathBox->isEnabled());
  // Switches the bar from indeterminate to a range, so maximum and value are taken as given: 50 of
  // 200.
  vm().SetIsProgressIndeterminate(false);
  vm().SetProgressMax(200);
  vm().SetProgressValue(50);
  EXPECT_EQ(c().Progress->maximum(), 200);
  EXPECT_EQ(c().Progress->value(), 50);
  vm().SetIsScanning(false);
  EXPECT_FALSE(Shown(c().Progress));

  // The view mode swaps the trees for the list; "Folders Only" keeps its tick while disabled.
  c().ShowOnlyDiff->click();
  EXPECT_TRUE(vm().ShowOnlyDiff());
  EXPECT_FALSE(Shown(c().TreeArea));
  EXPECT_TRUE(Shown(c().DiffListFrame));
  ASSERT_TRUE(c().ShowOnlyDiffFolders->isEnabled());
  c().ShowOnlyDiffFolders->click();
  EXPECT_TRUE(vm().ShowOnlyDiffFolders());
  // Turning the mode off disables Folders Only, but its state in the view model, and so its tick,
  // is left as it was.
  c().ShowOnlyDiff->click();
  EXPECT_FALSE(c().ShowOnlyDiffFolders->isEnabled());
  EXPECT_TRUE(c().ShowOnlyDiffFolders->isChecked());
  EXPECT_TRUE(Shown(c().TreeArea));
  // Waits until the view model no longer reports a running operation, so the rebuilds started by
  // the mode changes have ended.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !vm().IsScanning(); }));
}

TEST_F(WindowFixture, PathBoxesWriteEveryEditAndFollowThePath) {
  // Shown so that key clicks reach the focused path box.
  window->show();
  c().Source.PathBox->setFocus();
  QTest::keyClicks(c().Source.PathBox, "/da");
  EXPECT_EQ(vm().SourceFolderPath(), "/da");  // at every edit, with the focus still in the box
  QTest::keyClicks(c().Source.PathBox, "ta");
  EXPECT_EQ(vm().SourceFolderPath(), "/data");
  // The other direction: a path set in the view model appears in the box, and an empty one clears
  // it.
  vm().SetDestFolderPath("/picked/elsewhere");
  EXPECT_EQ(c().Dest.PathBox->text(), QStringLiteral("/picked/elsewhere"));
  vm().SetDestFolderPath("");
  EXPECT_TRUE(c().Dest.PathBox->text().isEmpty());
}

// Scans the folder in the source path box through the Scan button.
void ScanThroughTheButton(MainWindowViewModel& vm, QPushButton& scan) {
  scan.click();
  // Waits up to 10 seconds for the command to stop running. A timeout fails the check, but the
  // test goes on.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !vm.ScanSourceCommand().IsRunning(); }, 10000));
}

// Builds tree/sub/inner.txt and tree/top.txt, so the root has two children and one of them can be
// expanded.
TEST_F(WindowFixture, ScanFillsTheTreeAndSelectedRowsFillThePanes) {
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString() + "/tree";
  QDir().mkpath(QString::fromStdString(root + "/sub"));
  std::ofstream(root + "/sub/inner.txt") << "x";
  std::ofstream(root + "/top.txt") << "y";
  window->show();
  QTest::keyClicks(c().Source.PathBox, QString::fromStdString(root));
  ScanThroughTheButton(vm(), *c().Source.Action);
  // On failure, prints the status message, which carries the scan's error.
  ASSERT_TRUE(vm().HasData()) << vm().StatusMessage();

  QTreeView& tree = *c().SourceTree;
  const QModelIndex top = tree.model()->index(0, 0);
  ASSERT_TRUE(top.isValid());
  // The top row is named by the last part of the scanned path.
  EXPECT_EQ(top.data().toString(), QStringLiteral("tree"));
  tree.expand(top);
  // Expanding in the view must reach the row model's expanded flag, and collapsing must clear it.
  EXPECT_TRUE(c().SourceTreeModel->RowAt(top)->IsExpanded());
  ASSERT_EQ(tree.model()->rowCount(top), 2);
  const QModelIndex sub = tree.model()->index(0, 0, top);
  EXPECT_EQ(sub.data().toString(), QStringLiteral("sub"));
  tree.expand(sub);
  EXPECT_EQ(tree.model()->index(0, 0, sub).data().toString(), QStringLiteral("inner.txt"));
  tree.collapse(sub);
  EXPECT_FALSE(c().SourceTreeModel->RowAt(sub)->IsExpanded());

  tree.setCurrentIndex(sub);
  ASSERT_TRUE(vm().SelectedSourceItem());
  EXPECT_EQ(vm().SelectedSourceItem()->Name(), "sub");
  EXPECT_GT(c().SourcePane.Model->rowCount(), 0);
  // The pane's model shows exactly the view model's ACL entries, one row each.
  EXPECT_EQ(c().SourcePane.Model->rowCount(), static_cast<int>(vm().SourceAclDetails().Count()));

  // The view model's selection reaches the other tree, and clears this one's highlight.
  vm().SetDestRootData(vm().RootData());
  WaitFor(vm().RebuildUiTreesAsync());
  c().DestTree->setCurrentIndex(c().DestTree->model()->index(0, 0));
  ASSERT_TRUE(vm().SelectedDestItem());
  EXPECT_FALSE(vm().SelectedSourceItem());
  // Selecting in the destination tree clears the view model's source selection, and the window
  // clears the source tree's highlight to match.
  EXPECT_FALSE(tree.selectionModel()->hasSelection());
  EXPECT_GT(c().DestPane.Model->rowCount(), 0);
}

TEST_F(WindowFixture, TheFocusStaysInThePanelWhoseButtonADisabledRunLeft) {
  QTemporaryDir dir;
  const QString root = dir.path() + QStringLiteral("/tree");
  QDir().mkpath(root + QStringLiteral("/sub"));
  window->show();
  // The same folder on both sides. Scan runs first in the list below, so Compare has source data
  // when it runs.
  vm().SetSourceFolderPath(root.toStdString());
  vm().SetDestFolderPath(root.toStdString());
  const struct {
    const char* Panel;
    const CommandPanelControls& Controls;
    AsyncRelayCommand& Command;
  } runs[] = {{"source, Scan", c().Source, vm().ScanSourceCommand()},
              {"destination, Run Comparison", c().Dest, vm().CompareCommand()}};
  for (const auto& run : runs) {
    // The focus starts on the action button, which is disabled as soon as its run begins.
    run.Controls.Action->setFocus();
    ASSERT_EQ(window->focusWidget(), run.Controls.Action) << run.Panel;
    // Disabled at once while its run goes on (a small tree may be done before the click returns).
    run.Controls.Action->click();
    // The focus has moved to the panel's own path box, not to some widget outside the panel.
    EXPECT_EQ(window->focusWidget(), run.Controls.PathBox) << run.Panel;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !run.Command.IsRunning(); }, 10000)) << run.Panel;
    ASSERT_TRUE(vm().HasData()) << vm().StatusMessage();
    // Still there once the run ends and the button is enabled again.
    EXPECT_EQ(window->focusWidget(), run.Controls.PathBox) << run.Panel;
  }
  // Tab still goes on through the tab order.
  c().Source.PathBox->setFocus();
  // Tab from the path box must still reach Browse, so moving the focus left the tab order intact.
  QTest::keyClick(window.get(), Qt::Key_Tab);
  EXPECT_EQ(window->focusWidget(), c().Source.Browse);
}

TEST_F(WindowFixture, DifferenceRowButtonsRunTheRowCommandsWithoutSelectingIt) {
  // The window is made the main top level for this test and unset at the end.
  SetMainTopLevel(window.get());
  window->show();
  // The list mode starts a rebuild, awaited before the rows are set.
  vm().SetShowOnlyDiff(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !vm().IsScanning(); }));
  vm().SetFlatDiffItems(std::make_shared<FlatDiffItems>(
      std::vector<FlatDiffItemViewModelPtr>{MismatchRow("a.txt"), MismatchRow("b.txt")}));
  QListView& list = *c().DiffList;
  // Until the rows are laid out, visualRect would be empty and the button rects meaningless.
  ASSERT_TRUE(WaitForRowsLaidOut(list, 2));
  auto* delegate = qobject_cast<DiffRowDelegate*>(list.itemDelegate());
  ASSERT_TRUE(delegate);
  const QRect row = list.visualRect(list.model()->index(1, 0));
  ASSERT_FALSE(row.isEmpty());
  // Button positions come from the delegate, given the second row's rect, so the clicks hit what
  // it paints.
  const QPoint copy = delegate->ButtonRect(row, DiffRowDelegate::Button::CopyPath).center();

  // Hovering a button switches the cursor to a pointing hand.
  QTest::mouseMove(list.viewport(), delegate->ButtonRect(row, DiffRowDelegate::Button::OpenFolder).center());
  EXPECT_EQ(list.viewport()->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, copy);
  // Polled because the clipboard is written asynchronously. The copied path is the row's full
  // path, not its relative one.
  EXPECT_TRUE(QTest::qWaitFor([] { return QGuiApplication::clipboard()->text() == QStringLiteral("/data/b.txt"); }));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/data/b.txt"));
  // A button click must not select its row.
  EXPECT_FALSE(vm().SelectedFlatDiffItem());

  // A click beside the buttons selects the row, and the selection reaches the view model.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row.topLeft() + QPoint(40, 10));
  ASSERT_TRUE(vm().SelectedFlatDiffItem());
  EXPECT_EQ(vm().SelectedFlatDiffItem()->RelativePath(), "b.txt");
  // The accessible text of the selected row equals the model's own row text for that item.
  EXPECT_EQ(list.model()->index(1, 0).data(Qt::AccessibleTextRole).toString(),
            FlatDiffListModel::RowText(*vm().SelectedFlatDiffItem()));
  SetMainTopLevel(nullptr);
}

// Pickers that fail when asked, as a dialog that cannot be created would.
class FailingPickers final : public TopLevelServices {
 public:
  // The co_return, never reached, makes this a coroutine, so the throw reaches the caller through
  // the returned task rather than as a throw from the call itself.
  QCoro::Task<std::vector<StorageItem>> OpenFolderPickerAsync(FolderPickerOptions) override {
    throw std::runtime_error("no dialog");
    co_return {};
  }
  QCoro::Task<std::vector<StorageItem>> OpenFilePickerAsync(OpenFilePickerOptions) override { co_return {}; }
  QCoro::Task<std::optional<StorageItem>> SaveFilePickerAsync(SaveFilePickerOptions) override { co_return {}; }
  // No clipboard, and the other pickers return empty results, so only the folder picker fails.
  bool HasClipboard() const override { return false; }
  QCoro::Task<> SetClipboardTextAsync(std::string) override { co_return; }
};

TEST_F(WindowFixture, AFailureEscapingAHandlerEndsInTheStatusLine) {
  window->show();
  // A listener of the view model that fails on the path, as a faulty side effect would.
  const SubscriptionId failing = vm().SubscribePropertyChanges([](PropertyPhase phase, PropertyName name) {
    if (phase == PropertyPhase::Changed &&
        (name == MainWindowViewModel::Names::SourceFolderPath || name == MainWindowViewModel::Names::SelectedSourceItem))
      throw std::runtime_error("boom");
  });
  // One key changes the path. The window catches the listener's exception and writes "Error: " and
  // its message to the status line.
  QTest::keyClicks(c().Source.PathBox, "x");
  EXPECT_EQ(c().StatusText->text(), QStringLiteral("Error: boom"));

  // Cleared, so that the next check sees a new error rather than the old one.
  vm().SetStatusMessage("");
  vm().SetRootData(MakeRoot());
  WaitFor(vm().RebuildUiTreesAsync());
  c().SourceTree->setCurrentIndex(c().SourceTree->model()->index(0, 0));
  EXPECT_EQ(c().StatusText->text(), QStringLiteral("Error: boom"));
  // Unsubscribed, so the later steps do not throw from this listener.
  vm().UnsubscribePropertyChanges(failing);

  FailingPickers failingPickers;
  window->SetPickers(&failingPickers);
  vm().SetStatusMessage("");
  c().Source.Browse->click();
  // The picker is awaited, so the error shows after the click has returned.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !c().StatusText->text().isEmpty(); }));
  EXPECT_EQ(c().StatusText->text(), QStringLiteral("Error: no dialog"));
  // The pickers are local to this test, so the window's pointer to them is cleared before they go
  // out of scope.
  window->SetPickers(nullptr);
}

TEST(ApplicationLook, ADarkDesktopPaletteStillGivesTheLightLook) {
  QApplication& application = EnsureApplication();
  // Kept so that later tests are not left with the dark palette.
  const QPalette before = QApplication::palette();
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(30, 30, 30));
  dark.setColor(QPalette::Base, QColor(20, 20, 20));
  dark.setColor(QPalette::WindowText, Qt::white);
  QApplication::setPalette(dark);
  // The look is applied after the dark palette is set, so it must override a dark desktop.
  App::ApplyLook(application);
  MainWindow window;
  EXPECT_GT(window.palette().color(QPalette::Window).lightness(), 200);
  EXPECT_GT(window.palette().color(QPalette::Base).lightness(), 200);
  EXPECT_LT(window.palette().color(QPalette::WindowText).lightness(), 80);
  // The look also sets the Fusion style. Only the palette is restored afterwards.
  EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
  QApplication::setPalette(before);
}

}  // namespace
}  // namespace zentorra::app
