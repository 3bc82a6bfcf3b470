// Paths that never answer: a folder or file on a mount whose server stopped answering, and a named
// pipe picked as a snapshot file. The window must keep answering, and each operation must end in
// its own text once the file system answers (or fails). The pickers never ask such a path on the
// UI thread either.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include "../core/CultureGuard.h"
#include "BlockingChecks.h"
#include "OperationTestSupport.h"
#include "StalledMount.h"
#include "app/Foundation/WorkPool.h"
#include "app/Views/Window/MainWindow.h"

namespace zentorra::app::testing {
namespace {

using namespace std::chrono_literals;
using zentorra::test::CultureGuard;
using zentorra::test::StalledMount;

class StalledPaths : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApplication(); }
  CultureGuard culture_{"en-US"};
  TempFolder temp_;
  MainWindowViewModel model_;
};

struct StalledCase {
  const char* Operation;
  // Starts the operation on a path inside the stalled mount.
  std::function<QCoro::Task<>(MainWindowViewModel&, const StalledMount&)> Start;
  // The status line once the mount has failed every waiting call.
  std::string FinalTextStart;
};

TEST_F(StalledPaths, AStalledMountNeverHoldsTheWindowAndEachOperationEndsInItsText) {
  MakeWideTree(temp_ / "src", 1, 1);
  const StalledCase cases[] = {
      {"Scan",
       [](MainWindowViewModel& model, const StalledMount& mount) {
         model.SetSourceFolderPath(mount.Folder());
         return model.ScanSourceAsync();
       },
       "Please specify a valid source folder path."},
      {"Run Comparison",
       [](MainWindowViewModel& model, const StalledMount& mount) {
         model.SetDestFolderPath(mount.Folder());
         return model.CompareAsync();
       },
       "Please specify a valid destination folder or load data."},
      {"Load", [](MainWindowViewModel& model, const StalledMount& mount) { return model.LoadDataAsync(mount.File()); },
       "Load error: Cannot open '"},
      {"Save",
       [](MainWindowViewModel& model, const StalledMount& mount) {
         return model.SaveDataAsync(mount.Folder() / "saved.json.gz");
       },
       "Save error: "},
  };
  for (const StalledCase& stalled : cases) {
    SCOPED_TRACE(stalled.Operation);
    StalledMount mount(60s);
    if (!mount.Available()) GTEST_SKIP() << mount.UnavailableReason();
    ScanSource(model_, temp_ / "src");
    model_.SetSourceFolderPath("");
    model_.SetDestFolderPath("");
    const AclNodePtr source = model_.RootData();

    // Were the UI thread to ask the mount itself, it would wait here until the watchdog takes
    // the mount down.
    HangWatchdog watchdog(20s, [&] { mount.Unmount(); });
    auto operation = stalled.Start(model_, mount);
    Heartbeat heartbeat;
    const bool turned = QTest::qWaitFor([&] { return heartbeat.Beats() >= 5; }, 20000);
    const bool pending = !operation.isReady();
    EXPECT_FALSE(watchdog.Disarm()) << "the UI thread waited for the stalled mount";
    EXPECT_TRUE(turned);
    EXPECT_TRUE(pending);

    mount.Unmount();  // every call still waiting fails at once
    WaitFor(std::move(operation));
    EXPECT_EQ(model_.StatusMessage().rfind(stalled.FinalTextStart, 0), 0u) << model_.StatusMessage();
    EXPECT_FALSE(model_.IsScanning());
    EXPECT_EQ(model_.RootData(), source);
  }
}

// A scan whose folder check, or a load whose file, waits on a mount that never answers shows its
// operation and its Cancel within a moment; Cancel ends it at once, the earlier snapshot stays and
// the command may run again.
TEST_F(StalledPaths, CancelEndsAScanOrLoadThatWaitsOnAStalledMount) {
  MakeWideTree(temp_ / "src", 1, 1);
  const struct {
    const char* Operation;
    std::function<QCoro::Task<>(MainWindowViewModel&, const StalledMount&)> Start;
    std::string BusyText;
    std::string CanceledText;
  } cases[] = {
      {"Scan",
       [](MainWindowViewModel& model, const StalledMount& mount) {
         model.SetSourceFolderPath(mount.Folder());
         return model.ScanSourceCommand().ExecuteAsync();
       },
       "Scanning source access rights...", "Scan canceled."},
      {"Load", [](MainWindowViewModel& model, const StalledMount& mount) { return model.LoadDataAsync(mount.File()); },
       "Loading from file...", "Load canceled."},
  };
  for (const auto& stalled : cases) {
    SCOPED_TRACE(stalled.Operation);
    StalledMount mount(2min);
    if (!mount.Available()) GTEST_SKIP() << mount.UnavailableReason();
    ScanSource(model_, temp_ / "src");
    const AclNodePtr source = model_.RootData();
    HangWatchdog watchdog(20s, [&] { mount.Unmount(); });

    auto operation = stalled.Start(model_, mount);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model_.IsScanning() && model_.StatusMessage() == stalled.BusyText; },
                                10000))
        << model_.StatusMessage();
    model_.CancelCommand().Execute();
    EXPECT_TRUE(QTest::qWaitFor([&] { return operation.isReady(); }, 10000)) << "Cancel did not end the wait";
    EXPECT_FALSE(watchdog.Disarm()) << "the operation ended only once the mount was taken down";
    EXPECT_EQ(model_.StatusMessage(), stalled.CanceledText);
    EXPECT_FALSE(model_.IsScanning());
    EXPECT_TRUE(model_.ScanSourceCommand().CanExecute());
    EXPECT_EQ(model_.RootData(), source);
    mount.Unmount();
    WaitFor(std::move(operation));
  }
}

// The window closes while a save waits on a stalled mount: the wait at the end gives up on it once
// it has written nothing for the stall limit.
TEST_F(StalledPaths, TheWaitAtTheEndGivesUpOnASaveStuckOnAStalledMount) {
  StalledMount mount(60s);
  if (!mount.Available()) GTEST_SKIP() << mount.UnavailableReason();
  MakeWideTree(temp_ / "src", 1, 1);
  ScanSource(model_, temp_ / "src");
  auto save = model_.SaveDataAsync(mount.Folder() / "saved.json.gz");
  ASSERT_TRUE(model_.Operations().AnyWritesFile());

  HangWatchdog watchdog(20s, [&] { mount.Unmount(); });
  EXPECT_EQ(RunExitRoad(model_, 500ms), false);
  EXPECT_FALSE(watchdog.Disarm()) << "the wait did not give up on the stuck save";
  EXPECT_TRUE(model_.Operations().AnyWritesFile());

  mount.Unmount();
  WaitFor(std::move(save));
  EXPECT_EQ(model_.StatusMessage().rfind("Save error: ", 0), 0u) << model_.StatusMessage();
}

TEST_F(StalledPaths, ANamedPipeAsLoadOrSaveTargetEndsInAnErrorText) {
  MakeWideTree(temp_ / "src", 1, 1);
  ScanSource(model_, temp_ / "src");
  const std::string pipe = temp_ / "pipe.json.gz";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  // Opening a pipe waits for its other end; the watchdog provides one.
  const auto openOtherEnd = [&] { ::close(::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)); };

  HangWatchdog loadWatchdog(20s, openOtherEnd);
  WaitFor(model_.LoadDataAsync(pipe));
  EXPECT_FALSE(loadWatchdog.Disarm()) << "the load waited for the pipe";
  EXPECT_EQ(model_.StatusMessage(), "Load error: Cannot open '" + pipe + "': Not a regular file.");

  HangWatchdog saveWatchdog(20s, openOtherEnd);
  WaitFor(model_.SaveDataAsync(pipe));
  EXPECT_FALSE(saveWatchdog.Disarm()) << "the save waited for the pipe";
  EXPECT_EQ(model_.StatusMessage(), "Save error: Cannot save to '" + pipe + "': Not a regular file.");
  EXPECT_EQ(model_.RootData()->Name, "src");
}

// The real Load picker, with a path on a stalled mount typed (or pasted) into its name field and
// accepted: Qt's dialog looked the name up on the UI thread at every key and on accept, and the
// window froze until the mount answered. The picker answers throughout and its Cancel ends it.
TEST_F(StalledPaths, ThePickerNeverAsksAStalledMountOnTheUiThread) {
  StalledMount mount(60s);
  if (!mount.Available()) GTEST_SKIP() << mount.UnavailableReason();
  MainWindow window;
  HangWatchdog watchdog(20s, [&] { mount.Unmount(); });
  auto load = window.OnLoadDestClick();
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr;
  }));
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_TRUE(edit);
  const QString typed = QString::fromStdString(mount.File());
  edit->setText(typed.left(typed.size() - 5));                    // pasted
  QTest::keyClicks(edit, typed.right(5));                          // typed
  if (edit->completer()) edit->completer()->popup()->hide();
  QTest::keyClick(edit, Qt::Key_Return);                           // accepted
  Heartbeat heartbeat;
  EXPECT_TRUE(QTest::qWaitFor([&] { return heartbeat.Beats() >= 5; }, 20000));
  EXPECT_TRUE(dialog->isVisible()) << "the picker closed without an answer from the mount";
  dialog->reject();
  EXPECT_TRUE(QTest::qWaitFor([&] { return load.isReady(); }, 10000)) << "Cancel did not end the picker";
  EXPECT_FALSE(watchdog.Disarm()) << "the UI thread waited for the stalled mount";
  mount.Unmount();
  WaitFor(std::move(load));
  EXPECT_FALSE(window.DataContext()->DestRootData());
}

// The picker is closed in a folder on a share, which is also one of its places and in its "Look in"
// list; then the share's server goes away. Qt's dialog went to each of those folders on the UI
// thread as it was being built, and the window froze before the next picker showed. It now shows
// in the working folder, without the silent folder and with the place that answers; opened again
// while the first check of the silent folder still waits, it starts no second one.
TEST_F(StalledPaths, APickerOpensWhileTheFoldersItRemembersNoLongerAnswer) {
  StalledMount mount(60s, StalledMount::Stalls::OnCommand);
  if (!mount.Available()) GTEST_SKIP() << mount.UnavailableReason();
  const OwnQtSettings settings(temp_ / "config");
  const std::string answering = temp_ / "answering";
  MakeFolder(answering);
  const QString share = QString::fromStdString(mount.Folder());
  const QString kept = QUrl::fromLocalFile(QString::fromStdString(answering)).toString();
  {
    QSettings remembered(QSettings::UserScope, QStringLiteral("QtProject"));
    remembered.beginGroup(QStringLiteral("FileDialog"));
    remembered.setValue(QStringLiteral("shortcuts"),
                        QStringList{QStringLiteral("file:"), kept, QUrl::fromLocalFile(share).toString()});
    remembered.setValue(QStringLiteral("sidebarWidth"), 120);  // without it Qt restores no place
  }
  MainWindow window;
  const auto openPicker = [&window](QCoro::Task<>& load) {
    load = window.OnLoadDestClick();
    QFileDialog* dialog = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
      dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      return dialog != nullptr;
    }, 30000));
    return dialog;
  };
  const auto places = [](const QFileDialog& dialog) {
    QStringList urls;
    for (const QUrl& place : dialog.sidebarUrls()) urls.append(place.toLocalFile());
    return urls;
  };
  QCoro::Task<> load;
  QPointer<QFileDialog> dialog;
  const auto closePicker = [&] {
    dialog->reject();
    WaitFor(std::move(load));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); })) << "the picker was not deleted";
  };
  dialog = openPicker(load);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(places(*dialog).contains(share));
  dialog->setDirectory(share);
  closePicker();
  dialog = openPicker(load);  // where the last one was closed, while the share answers
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->directory().absolutePath(), share);
  closePicker();
  ASSERT_TRUE(mount.BeginStalling());

  HangWatchdog watchdog(20s, [&] { mount.Unmount(); });
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    dialog = openPicker(load);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->directory().absolutePath(), QDir::currentPath());
    EXPECT_TRUE(places(*dialog).contains(QString::fromStdString(answering))) << places(*dialog).join(u' ').toStdString();
    EXPECT_FALSE(places(*dialog).contains(share)) << places(*dialog).join(u' ').toStdString();
    EXPECT_FALSE(dialog->history().contains(share)) << dialog->history().join(u' ').toStdString();
    EXPECT_EQ(WorkPool().activeThreadCount(), 1) << "one check waits on the silent folder";
    closePicker();
  }
  EXPECT_FALSE(watchdog.Disarm()) << "the UI thread waited for the stalled mount";
}

}  // namespace
}  // namespace zentorra::app::testing
