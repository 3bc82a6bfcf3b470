// The Browse, Load and Save handlers with a fake picker, and the names they suggest and complete.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "AppTestSupport.h"
#include "Resources/AppStrings.h"
#include "SnapshotBuilder.h"
#include "app/Foundation/WorkPool.h"
#include "app/Views/Window/MainWindow.h"

namespace zentorra::app {
namespace {

using testing::EnsureApplication;
using testing::FakeTopLevel;
using testing::WaitFor;

// Each test gets a new window whose pickers are a FakeTopLevel. The fake answers requests from
// queued lists and records every request, and an empty answer list counts as a cancel.
struct PickerFixture : ::testing::Test {
  void SetUp() override {
    EnsureApplication();
    window = std::make_unique<MainWindow>();
    window->SetPickers(&pickers);
  }
  // Waiting for the pool lets any task started by a handler finish before the window is destroyed.
  void TearDown() override { WorkPool().waitForDone(); }
  MainWindowViewModel& vm() { return *window->DataContext(); }

  FakeTopLevel pickers;
  std::unique_ptr<MainWindow> window;
};

TEST_F(PickerFixture, BrowseSetsThePathOnlyWhenExactlyOneFolderIsPicked) {
  // The answers are used in order: one folder, a cancel, two folders, and then one folder for the
  // destination.
  pickers.FolderAnswers = {{FakeTopLevel::Local("/data/Projects")},
                           {},
                           {FakeTopLevel::Local("/a"), FakeTopLevel::Local("/b")},
                           {FakeTopLevel::Local("/moved/Projects")}};
  WaitFor(window->OnBrowseSourceClick());
  EXPECT_EQ(vm().SourceFolderPath(), "/data/Projects");
  EXPECT_EQ(window->Controls().Source.PathBox->text(), QStringLiteral("/data/Projects"));
  WaitFor(window->OnBrowseSourceClick());  // cancelled
  WaitFor(window->OnBrowseSourceClick());  // two folders
  EXPECT_EQ(vm().SourceFolderPath(), "/data/Projects");
  WaitFor(window->OnBrowseDestClick());
  EXPECT_EQ(vm().DestFolderPath(), "/moved/Projects");
  // Browsing neither scans nor says anything.
  EXPECT_FALSE(vm().HasData());
  EXPECT_EQ(vm().StatusMessage(), AppStrings::StatusReady());
  ASSERT_EQ(pickers.FolderRequests.size(), 4u);
  EXPECT_EQ(pickers.FolderRequests[0].Title, AppStrings::DialogSelectSource());
  EXPECT_EQ(pickers.FolderRequests[3].Title, AppStrings::DialogSelectDest());
}

TEST_F(PickerFixture, LoadAsksForOneSnapshotFile) {
  // No answer is queued yet, so this first request counts as a cancel and the status stays
  // "Ready".
  WaitFor(window->OnLoadClick());  // cancelled: nothing happens
  EXPECT_EQ(vm().StatusMessage(), AppStrings::StatusReady());
  pickers.OpenFileAnswers = {{FakeTopLevel::Local("/nowhere/missing.json.gz")}};
  WaitFor(window->OnLoadDestClick());
  ASSERT_EQ(pickers.OpenFileRequests.size(), 2u);
  const OpenFilePickerOptions& source = pickers.OpenFileRequests[0];
  EXPECT_EQ(source.Title, AppStrings::DialogLoadAcl());
  EXPECT_FALSE(source.AllowMultiple);
  ASSERT_EQ(source.FileTypeFilter.size(), 1u);
  EXPECT_EQ(source.FileTypeFilter[0].Name, "GZip Compressed JSON");
  EXPECT_EQ(source.FileTypeFilter[0].Patterns, std::vector<std::string>{"*.json.gz"});
  EXPECT_EQ(pickers.OpenFileRequests[1].Title, AppStrings::DialogLoadDestAcl());
  // The picked file is handed to the load, which says why it could not read it.
  const std::string_view errorLoad = AppStrings::ErrorLoad();
  // Only the text before the "{0}" placeholder is compared, because the rest depends on the error.
  EXPECT_EQ(vm().StatusMessage().substr(0, errorLoad.find("{0}")), errorLoad.substr(0, errorLoad.find("{0}")));
}

TEST_F(PickerFixture, SaveSuggestsTheTypedFolderAndCompletesTheExtension) {
  vm().SetSourceFolderPath("/data/Projects");
  // No save answers are queued, so both requests are cancelled, and only the suggested options are
  // checked.
  WaitFor(window->OnSaveClick());  // cancelled
  WaitFor(window->OnSaveDestClick());
  ASSERT_EQ(pickers.SaveFileRequests.size(), 2u);
  const SaveFilePickerOptions& source = pickers.SaveFileRequests[0];
  EXPECT_EQ(source.Title, AppStrings::DialogSaveAcl());
  // The suggestion is the side, the last part of the folder path in brackets, and two groups of
  // six digits.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^Source\(Projects\)_\d{6}_\d{6}$)"))
                  .match(QString::fromStdString(source.SuggestedFileName))
                  .hasMatch())
      << source.SuggestedFileName;
  EXPECT_EQ(source.DefaultExtension, "json.gz");
  ASSERT_EQ(source.FileTypeChoices.size(), 1u);
  EXPECT_EQ(source.FileTypeChoices[0].Patterns, std::vector<std::string>{"*.json.gz"});
  // An empty destination path, as after a destination load, gives "Unknown".
  EXPECT_EQ(pickers.SaveFileRequests[1].Title, AppStrings::DialogSaveDestAcl());
  EXPECT_EQ(pickers.SaveFileRequests[1].SuggestedFileName.rfind("Dest(Unknown)_", 0), 0u);
}

TEST_F(PickerFixture, SaveWritesThePickedNameWithTheSnapshotExtension) {
  QTemporaryDir dir;
  vm().SetRootData(testing::MakeRoot());
  // The picked name "a.Json" gets only ".gz" added, giving "a.Json.gz", and no file is written
  // under the bare picked name.
  const std::string picked = dir.path().toStdString() + "/a.Json";
  pickers.SaveFileAnswers = {FakeTopLevel::Local(picked)};
  WaitFor(window->OnSaveClick());
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(picked + ".gz"))) << vm().StatusMessage();
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(picked)));
}

}  // namespace
}  // namespace zentorra::app
