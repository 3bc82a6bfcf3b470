// The window's real file dialogs, offscreen, with names typed into them. A Linux name may hold a
// double quote, which Qt's dialog reads as a list of quoted names: `my "best" snap.json.gz` was
// saved as best.json.gz in the dialog's folder. Every picker must hand over exactly the item typed.
// And the listing's columns show their texts whole.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "../core/CultureGuard.h"
#include "Models/SnapshotFile.h"
#include "OperationTestSupport.h"
#include "Resources/AppStrings.h"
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer.isActive(); })) << "no message box";
    return text;
  }

  static void Cancel() {
    QFileDialog* dialog = OpenDialog();
    ASSERT_TRUE(dialog) << "the dialog closed";
    dialog->reject();
  }

  TempFolder temp;
  testing::OwnQtSettings qtSettings{temp / "config"};  // each test's pickers start from none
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
      // The whole text one quoted name: the name inside the quotes.
      {"snapshot, quoted whole", saveSource, "\"snap\"", "dialog/snap.json.gz"},
      {"diff log, quoted whole", diffLog, "\"diff.csv\"", "dialog/diff.csv"},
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

  SaveSnapshot(*MakeRoot("plain"), dialogFolder + "/plain.json.gz");
  auto loadQuoted = window->OnLoadDestClick();
  TypeAndAccept("\"plain.json.gz\"");
  WaitFor(std::move(loadQuoted));
  ASSERT_TRUE(vm().DestRootData()) << vm().StatusMessage();
  EXPECT_EQ(vm().DestRootData()->Name, "plain");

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
// sizes its columns for short English samples, so a full date or a long name was cut. So it was
// when an earlier picker (in a language with shorter texts, say) left the name column wide.
TEST_F(DialogFixture, TheListingsColumnsAndPlacesFitWhatTheyShow) {
  const std::string name = "Source(Projects archive 2019-2024 of the finance department)_snapshot.json.gz";
  SaveSnapshot(*MakeRoot("listed"), dialogFolder + "/" + name);

  for (const bool nameLeftWide : {false, true}) {
    SCOPED_TRACE(nameLeftWide ? "after a wide name column" : "first picker");
    auto load = window->OnLoadClick();
    QPointer<QFileDialog> dialog = OpenDialog();
    ASSERT_TRUE(dialog) << "no file dialog opened";
    dialog->resize(1200, 500);
    dialog->setViewMode(QFileDialog::Detail);
    dialog->setDirectory(QString::fromStdString(dialogFolder));
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    ASSERT_TRUE(view && places);
    // What each column needs for its texts and its title, as the view itself measures it.
    const QAbstractItemView& cells = *view;
    const QHeaderView& header = *view->header();
    const auto fits = [&](int column) {
      const int needed = std::max(cells.sizeHintForColumn(column), header.sectionSizeHint(column));
      return header.sectionSize(column) >= needed &&
             header.sectionViewportPosition(column) + header.sectionSize(column) <= view->viewport()->width();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 1; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fits(0) && fits(1) && fits(2) && fits(3); }))
        << "the name column is " << header.sectionSize(0) << " px for " << cells.sizeHintForColumn(0) << ", the date ends at "
        << header.sectionViewportPosition(3) + header.sectionSize(3) << " px of " << view->viewport()->width();
    EXPECT_GE(places->viewport()->width(), static_cast<const QAbstractItemView&>(*places).sizeHintForColumn(0));
    view->header()->resizeSection(0, view->viewport()->width());  // what the next picker starts from
    Cancel();
    WaitFor(std::move(load));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
  }
}

// A picker closed, cancelled or opened again while one of its boxes or menus is open: Qt runs some
// of them (the list's context menu, its delete question) in an event loop of their own, with the picker below them on the
// stack, and a screen reader's activation reaches the picker's buttons past the box. Each run ends
// with nothing chosen, the picker gone and nothing written or loaded.
TEST_F(DialogFixture, APickerClosedWhileItsBoxIsOpenEndsCleanly) {
  struct Box {
    const char* What;
    bool Save;
    std::function<void(QFileDialog&)> Raise;  // shows the box; may return only once the box is gone
  };
  const std::string existing = dialogFolder + "/existing.json.gz";
  const auto contextMenu = [&](QFileDialog& dialog) {
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_TRUE(list);
    emit list->customContextMenuRequested(QPoint(1, 1));
  };
  const Box boxes[] = {
      {"Qt's context menu", false, contextMenu},
      {"file not found", false, [&](QFileDialog&) { TypeAndAccept("missing.json.gz"); }},
      {"replace question", true, [&](QFileDialog&) { TypeAndAccept("existing.json.gz"); }},
  };
  struct Closing {
    const char* What;
    std::function<void(QFileDialog&)> Close;
  };
  std::optional<QCoro::Task<>> again;  // the picker opened a second time
  const Closing closings[] = {
      {"cancel", [](QFileDialog& dialog) { dialog.reject(); }},
      {"close", [](QFileDialog& dialog) { dialog.close(); }},
      {"open again", [&](QFileDialog& dialog) {
         again.emplace(window->OnLoadDestClick());
         dialog.reject();
       }},
  };
  vm().SetRootData(MakeRoot("source"));
  for (const Box& box : boxes) {
    for (const Closing& closing : closings) {
      SCOPED_TRACE(std::string(box.What) + ", " + closing.What);
      testing::MakeFile(existing, "former content");
      auto run = box.Save ? window->OnSaveClick() : window->OnLoadDestClick();
      QPointer<QFileDialog> dialog = OpenDialog();
      ASSERT_TRUE(dialog) << "no file dialog opened";
      // Closes the picker from the event loop once its box shows, whichever loop runs then.
      bool closed = false;
      QTimer watch;
      QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        QWidget* shown = QApplication::activePopupWidget();
        if (!shown) shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QObject* owner = shown;
        while (owner && owner != dialog) owner = owner->parent();
        if (!shown || !dialog || owner != dialog) return;
        watch.stop();
        closing.Close(*dialog);
        closed = true;
      });
      watch.start(10);
      box.Raise(*dialog);
      EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }));
      WaitFor(std::move(run));
      EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); })) << "the picker was not deleted";
      if (again) {
        QFileDialog* second = OpenDialog();
        ASSERT_TRUE(second) << "the picker did not open again";
        second->reject();
        WaitFor(std::move(*again));
        again.reset();
      }
      EXPECT_FALSE(vm().DestRootData());
      EXPECT_EQ(testing::ReadWholeFile(existing), "former content");
      EXPECT_EQ(FolderEntries(dialogFolder), std::vector<std::string>{"existing.json.gz"});
    }
  }
}

// A name longer than a Linux file name may be (with the suffix the picker adds) leaves the accept
// button off, and the picker says why, in the UI language.
TEST_F(DialogFixture, ANameTooLongIsRefusedWithAReason) {
  vm().SetRootData(MakeRoot("source"));
  for (const char* culture : {"en-US", "ja-JP"}) {
    SCOPED_TRACE(culture);
    const zentorra::test::CultureGuard guard(culture);
    auto save = window->OnSaveClick();
    QFileDialog* dialog = OpenDialog();
    ASSERT_TRUE(dialog) << "no file dialog opened";
    dialog->setDirectory(QString::fromStdString(dialogFolder));
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_TRUE(edit && buttons);
    QPushButton* accept = buttons->button(QDialogButtonBox::Save);
    ASSERT_TRUE(accept);
    const QString reason = QString::fromUtf8(AppStrings::Lookup("DialogNameTooLong").value_or("?").data());
    const auto reasonShown = [&] {
      for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == reason) return true;
      return false;
    };
    // Qt's own limit counted characters, so the second name passed it and failed only on saving.
    const QString names[] = {QString(256, u'a'), QString(84, QChar(0x3042))};  // 256 bytes; 252 + ".json.gz"
    for (const QString& name : names) {
      edit->setText(name);
      EXPECT_FALSE(accept->isEnabled());
      EXPECT_TRUE(reasonShown());
      QTest::keyClick(edit, Qt::Key_Return);
      edit->setText(QStringLiteral("short"));
      EXPECT_TRUE(accept->isEnabled());
      EXPECT_FALSE(reasonShown());
    }
    dialog->reject();
    WaitFor(std::move(save));
    EXPECT_TRUE(FolderEntries(dialogFolder).empty());
  }
}

// The listing's dates are in the UI language's short form, whatever the system locale says.
TEST_F(DialogFixture, TheListingsDatesFollowTheUiLanguage) {
  const std::string file = dialogFolder + "/dated.json.gz";
  testing::MakeFile(file, "x");
  const QDateTime modified(QDate(2026, 12, 17), QTime(18, 44, 53));
  const timespec times[2] = {{modified.toSecsSinceEpoch(), 0}, {modified.toSecsSinceEpoch(), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  for (const char* culture : {"ja-JP", "en-US"}) {
    SCOPED_TRACE(culture);
    const zentorra::test::CultureGuard guard(culture);
    auto load = window->OnLoadClick();
    QFileDialog* dialog = OpenDialog();
    ASSERT_TRUE(dialog) << "no file dialog opened";
    dialog->setDirectory(QString::fromStdString(dialogFolder));
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_TRUE(view);
    const QString expected = QLocale(QString::fromUtf8(culture)).toString(modified, QLocale::ShortFormat);
    QString shown;
    EXPECT_TRUE(QTest::qWaitFor([&] {
      shown = view->model()->index(0, 3, view->rootIndex()).data().toString();
      return shown == expected;
    })) << shown.toStdString() << " instead of " << expected.toStdString();
    dialog->reject();
    WaitFor(std::move(load));
  }
}

// A picker shows only once the folders it remembers have answered, a moment later than the click:
// a second click meanwhile opens no second picker over the first.
TEST_F(DialogFixture, ASecondClickBeforeThePickerShowsOpensNoSecondOne) {
  auto first = window->OnLoadClick();
  auto second = window->OnLoadDestClick();
  EXPECT_TRUE(QTest::qWaitFor([&] { return second.isReady(); }, 5000)) << "the second click opened a picker";
  ASSERT_TRUE(OpenDialog());
  int pickers = 0;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (qobject_cast<QFileDialog*>(widget) && widget->isVisible()) ++pickers;
  EXPECT_EQ(pickers, 1);
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();
  WaitFor(std::move(first));
  if (!second.isReady()) WaitFor(std::move(second));
}

}  // namespace
}  // namespace zentorra::app
