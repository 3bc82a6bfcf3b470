// The window's real file dialogs, offscreen, with names typed into them. A Linux name may hold a
// double quote, which Qt's dialog reads as a list of quoted names: `my "best" snap.json.gz` was
// saved as best.json.gz in the dialog's folder. Every picker must hand over exactly the item typed.
// And the listing's columns show their texts whole.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "Models/SnapshotFile.h"
#include "OperationTestSupport.h"
#include "SnapshotBuilder.h"
#include "app/Foundation/WorkPool.h"
#include "app/Views/Window/MainWindow.h"

namespace zentorra::app {
namespace {

using testing::FolderEntries;
using testing::MakeFolder;
using testing::MakeRoot;
using testing::TempFolder;
using testing::WaitFor;

struct DialogFixture : ::testing::Test {
  void SetUp() override {
    testing::EnsureApplication();
    window = std::make_unique<MainWindow>();  // its own Qt dialogs
    SetMainTopLevel(window.get());            // for the log exports
    MakeFolder(dialogFolder);
    MakeFolder(chosenFolder);
  }
  void TearDown() override {
    SetMainTopLevel(nullptr);
    WorkPool().waitForDone();
  }
  MainWindowViewModel& vm() { return *window->DataContext(); }

  // The file dialog that a handler has opened, once it shows.
  static QFileDialog* OpenDialog() {
    QFileDialog* dialog = nullptr;
    (void)QTest::qWaitFor([&] {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible()) dialog = found;
      return dialog != nullptr;
    });
    return dialog;
  }

  // Types `name` into the file dialog that is open, showing `dialogFolder`, and presses Return.
  void TypeAndAccept(const std::string& name) {
    QFileDialog* dialog = OpenDialog();
    ASSERT_TRUE(dialog) << "no file dialog opened";
    dialog->setDirectory(QString::fromStdString(dialogFolder));
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(edit);
    // Typed as a user types, into the focused line edit: without the focus, the dialog writes the
    // names it selects for a partial entry back into the line edit.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QString::fromStdString(name));
    if (edit->completer()) edit->completer()->popup()->hide();  // Return goes to the line edit
    QTest::keyClick(edit, Qt::Key_Return);
  }

  // Types `name` as TypeAndAccept does, answers the message box that the dialog then shows with
  // `button`, and returns the box's text.
  QString TypeAndAnswer(const std::string& name, QMessageBox::StandardButton button) {
    QString text;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      text = box->text();
      timer.stop();
      box->button(button)->click();
    });
    timer.start(10);
    TypeAndAccept(name);
    return text;
  }

  static void Cancel() {
    QFileDialog* dialog = OpenDialog();
    ASSERT_TRUE(dialog) << "the dialog closed";
    dialog->reject();
  }

  TempFolder temp;
  const std::string dialogFolder = temp / "dialog";
  const std::string chosenFolder = temp / "chosen";
  std::unique_ptr<MainWindow> window;
};

TEST_F(DialogFixture, SavePickersWriteExactlyTheTypedName) {
  struct Case {
    const char* What;
    std::function<QCoro::Task<>(MainWindow&, MainWindowViewModel&)> Start;
    std::string Typed;     // relative to the dialog's folder, or absolute
    std::string Written;   // relative to the temporary folder
  };
  const auto saveSource = [](MainWindow& w, MainWindowViewModel&) { return w.OnSaveClick(); };
  const auto saveDest = [](MainWindow& w, MainWindowViewModel&) { return w.OnSaveDestClick(); };
  const auto diffLog = [](MainWindow&, MainWindowViewModel& vm) { return vm.ExportDiffLogCommand().ExecuteAsync(); };
  const auto errorLog = [](MainWindow&, MainWindowViewModel& vm) { return vm.ExportErrorLogCommand().ExecuteAsync(); };
  const Case cases[] = {
      {"snapshot, quoted word", saveSource, "my \"best\" snap.json.gz", "dialog/my \"best\" snap.json.gz"},
      {"snapshot, one quote, no extension", saveSource, "quote\"d", "dialog/quote\"d.json.gz"},
      {"snapshot, absolute path", saveDest, temp / "chosen/my \"best\" snap.json.gz", "chosen/my \"best\" snap.json.gz"},
      {"diff log", diffLog, "diff \"log\"", "dialog/diff \"log\".csv"},
      {"error log", errorLog, "err\"ors.csv", "dialog/err\"ors.csv"},
  };
  // A scan of a folder with an unreadable item: a snapshot on both sides, and an error record.
  MakeFolder(temp / "scanned");
  ASSERT_EQ(::symlink((temp / "nowhere").c_str(), (temp / "scanned/dangling").c_str()), 0);
  testing::ScanSource(vm(), temp / "scanned");
  ASSERT_EQ(vm().ScanErrorCount(), 1);
  vm().SetDestRootData(MakeRoot("dest"));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto run = c.Start(*window, vm());
    TypeAndAccept(c.Typed);
    WaitFor(std::move(run));
    EXPECT_TRUE(std::filesystem::is_regular_file(temp / c.Written)) << vm().StatusMessage();
    const std::string name = std::filesystem::path(c.Written).filename();
    const std::string folder = std::filesystem::path(temp / c.Written).parent_path();
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{name}) << "nothing written beside it";
    std::filesystem::remove(temp / c.Written);
  }
  EXPECT_TRUE(FolderEntries(dialogFolder).empty());
}

TEST_F(DialogFixture, OpenPickersHandOverExactlyTheTypedName) {
  SaveSnapshot(*MakeRoot("wanted"), dialogFolder + "/quote\"d.json.gz");
  SaveSnapshot(*MakeRoot("decoy"), dialogFolder + "/d.json.gz");  // where the quote split it
  MakeFolder(dialogFolder + "/we\"ird folder");
  MakeFolder(dialogFolder + "/ird folder");

  auto load = window->OnLoadClick();
  TypeAndAccept("quote\"d.json.gz");
  WaitFor(std::move(load));
  ASSERT_TRUE(vm().RootData()) << vm().StatusMessage();
  EXPECT_EQ(vm().RootData()->Name, "wanted");

  auto browse = window->OnBrowseDestClick();
  TypeAndAccept("we\"ird folder");
  WaitFor(std::move(browse));
  EXPECT_EQ(vm().DestFolderPath(), dialogFolder + "/we\"ird folder");
}

// Where the dialog would refuse or ask about an unquoted name, it does so about the name typed.
TEST_F(DialogFixture, QuotedNamesAreConfirmedAndCheckedLikeOthers) {
  vm().SetRootData(MakeRoot("source"));
  const std::string existing = dialogFolder + "/kept \"old\".json.gz";
  testing::MakeFile(existing, "former content");

  auto save = window->OnSaveClick();
  const QString question = TypeAndAnswer("kept \"old\".json.gz", QMessageBox::No);
  EXPECT_TRUE(question.contains(QStringLiteral("kept \"old\".json.gz already exists"))) << question.toStdString();
  Cancel();
  WaitFor(std::move(save));
  EXPECT_EQ(testing::ReadWholeFile(existing), "former content");

  auto load = window->OnLoadDestClick();
  const QString refusal = TypeAndAnswer("no \"such\".json.gz", QMessageBox::Ok);
  EXPECT_TRUE(refusal.contains(QStringLiteral("no \"such\".json.gz\nFile not found"))) << refusal.toStdString();
  Cancel();
  WaitFor(std::move(load));
  EXPECT_FALSE(vm().DestRootData());
  EXPECT_EQ(FolderEntries(dialogFolder), std::vector<std::string>{"kept \"old\".json.gz"});
}

// The detail view of a listing shows every column's text whole where the dialog has room: Qt
// sizes its columns for short English samples, so a full date or a long name was cut.
TEST_F(DialogFixture, TheListingsColumnsAndPlacesFitWhatTheyShow) {
  const std::string name = "Source(Projects archive 2019-2024 of the finance department)_snapshot.json.gz";
  SaveSnapshot(*MakeRoot("listed"), dialogFolder + "/" + name);

  auto load = window->OnLoadClick();
  QFileDialog* dialog = OpenDialog();
  ASSERT_TRUE(dialog) << "no file dialog opened";
  dialog->resize(1200, 500);
  dialog->setDirectory(QString::fromStdString(dialogFolder));
  auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
  ASSERT_TRUE(view && places);
  // What each column needs for its texts and its title, as the view itself measures it.
  const QAbstractItemView& cells = *view;
  const auto fits = [&](int column) {
    const int needed = std::max(cells.sizeHintForColumn(column), view->header()->sectionSizeHint(column));
    return view->header()->sectionSize(column) >= needed;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 1; }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return fits(0) && fits(1) && fits(2) && fits(3); }))
      << "the name column is " << view->header()->sectionSize(0) << " px for " << cells.sizeHintForColumn(0);
  EXPECT_GE(places->viewport()->width(), static_cast<const QAbstractItemView&>(*places).sizeHintForColumn(0));
  Cancel();
  WaitFor(std::move(load));
}

}  // namespace
}  // namespace zentorra::app
