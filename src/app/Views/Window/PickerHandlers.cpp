// The click handlers of the Browse, Load and Save buttons: each opens its picker for the window
// and hands the picked path to the view model. A failure that escapes one (a picker that cannot
// open, say) ends in the status line through the window's failure boundary, never in the event
// loop.

#include <QPointer>

#include "Helpers/SuggestedFileNames.h"
#include "Resources/AppStrings.h"
#include "app/Views/Window/MainWindow.h"

namespace zentorra::app {
namespace {

FileTypeChoice SnapshotFileType() {
  return {std::string(AppStrings::FilterGzipJson()), {"*.json.gz"}};
}

}  // namespace

QCoro::Task<> MainWindow::OnBrowseSourceClick() { return boundary_.Guard(BrowseAsync(true)); }
QCoro::Task<> MainWindow::OnBrowseDestClick() { return boundary_.Guard(BrowseAsync(false)); }
QCoro::Task<> MainWindow::OnLoadClick() { return boundary_.Guard(LoadAsync(true)); }
QCoro::Task<> MainWindow::OnLoadDestClick() { return boundary_.Guard(LoadAsync(false)); }
QCoro::Task<> MainWindow::OnSaveClick() { return boundary_.Guard(SaveAsync(true)); }
QCoro::Task<> MainWindow::OnSaveDestClick() { return boundary_.Guard(SaveAsync(false)); }

QCoro::Task<> MainWindow::BrowseAsync(bool source) {
  const QPointer<MainWindow> self(this);
  FolderPickerOptions options;
  options.Title = source ? AppStrings::DialogSelectSource() : AppStrings::DialogSelectDest();
  const std::vector<StorageItem> folders = co_await OpenFolderPickerAsync(std::move(options));
  if (!self || folders.size() != 1) co_return;
  // The data context is read only now: the choice goes to the view model the window has then.
  const std::shared_ptr<MainWindowViewModel> viewModel = dataContext_;
  if (!viewModel) co_return;
  const std::string path = GetSafePath(folders.front());
  if (source) viewModel->SetSourceFolderPath(path);
  else viewModel->SetDestFolderPath(path);
}

QCoro::Task<> MainWindow::LoadAsync(bool source) {
  const QPointer<MainWindow> self(this);
  const std::shared_ptr<MainWindowViewModel> viewModel = dataContext_;
  if (!viewModel) co_return;
  OpenFilePickerOptions options;
  options.Title = source ? AppStrings::DialogLoadAcl() : AppStrings::DialogLoadDestAcl();
  options.AllowMultiple = false;
  options.FileTypeFilter = {SnapshotFileType()};
  const std::vector<StorageItem> files = co_await OpenFilePickerAsync(std::move(options));
  if (!self || files.size() != 1) co_return;
  const std::string path = GetSafePath(files.front());
  if (source) co_await viewModel->LoadDataAsync(path);
  else co_await viewModel->LoadDestDataAsync(path);
}

QCoro::Task<> MainWindow::SaveAsync(bool source) {
  const QPointer<MainWindow> self(this);
  const std::shared_ptr<MainWindowViewModel> viewModel = dataContext_;
  if (!viewModel) co_return;
  SaveFilePickerOptions options;
  options.Title = source ? AppStrings::DialogSaveAcl() : AppStrings::DialogSaveDestAcl();
  // The name of the folder in the path box now, not of the folder that was scanned.
  options.SuggestedFileName =
      source ? SuggestedSnapshotName("Source(", viewModel->SourceFolderPath(), LocalTimeStamp())
             : SuggestedSnapshotName("Dest(", viewModel->DestFolderPath(), LocalTimeStamp());
  options.DefaultExtension = "json.gz";
  options.FileTypeChoices = {SnapshotFileType()};
  const std::optional<StorageItem> file = co_await SaveFilePickerAsync(std::move(options));
  if (!self || !file) co_return;
  const std::string path = WithSnapshotExtension(GetSafePath(file));
  if (source) co_await viewModel->SaveDataAsync(path);
  else co_await viewModel->SaveDestDataAsync(path);
}

}  // namespace zentorra::app
