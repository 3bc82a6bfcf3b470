#include "app/ViewModels/MainWindowViewModel.h"

#include "Helpers/TextFormat.h"
#include "Resources/AppStrings.h"
#include "app/Foundation/Detached.h"
#include "app/Foundation/FailureText.h"

namespace zentorra::app {

MainWindowViewModel::MainWindowViewModel()
    : statusMessage_(AppStrings::StatusReady()),
      progressMax_(100.0),
      isProgressIndeterminate_(true),
      sourceItems_(std::make_shared<FileSystemNodeItems>()),
      destItems_(std::make_shared<FileSystemNodeItems>()),
      flatDiffItems_(std::make_shared<app::FlatDiffItems>()),
      showOnlyDiffFoldersFlag_(std::make_shared<std::atomic<bool>>(false)),
      sourceAclDetails_(std::make_unique<AclEntryDisplays>()),
      destAclDetails_(std::make_unique<AclEntryDisplays>()),
      scanErrors_(std::make_shared<ScanErrorBag>()),
      scanTargetLabel_("Source"),
      scanTargetFolderName_("Unknown"),
      failures_([this](const std::string& message) { SetStatusMessage(message); }) {
  windowTitle_ = GetDeterministicWindowTitle();
}

MainWindowViewModel::~MainWindowViewModel() = default;

void MainWindowViewModel::BeginOperation() {
  if (runningOperations_++ == 0) SetIsScanning(true);
}

void MainWindowViewModel::EndOperation() {
  if (--runningOperations_ == 0) SetIsScanning(false);
}

void MainWindowViewModel::ReportFailure(std::string_view format, const std::exception_ptr& failure) {
  SetStatusMessage(FormatMessage(format, {Describe(failure)}));
}

// A selection hook is the setter's side effect, so a listener sees: changing of the selection,
// the other two selections cleared (each with its own notifications), the panes refilled, changed.
void MainWindowViewModel::SetSelectedSourceItem(FileSystemNodeItemPtr value) {
  SetProperty(selectedSourceItem_, std::move(value), Names::SelectedSourceItem, {},
              [this] { OnSelectedSourceItemChanged(selectedSourceItem_); });
}

void MainWindowViewModel::SetSelectedDestItem(FileSystemNodeItemPtr value) {
  SetProperty(selectedDestItem_, std::move(value), Names::SelectedDestItem, {},
              [this] { OnSelectedDestItemChanged(selectedDestItem_); });
}

void MainWindowViewModel::SetSelectedFlatDiffItem(FlatDiffItemViewModelPtr value) {
  SetProperty(selectedFlatDiffItem_, std::move(value), Names::SelectedFlatDiffItem, {},
              [this] { OnSelectedFlatDiffItemChanged(selectedFlatDiffItem_); });
}

void MainWindowViewModel::OnSelectedSourceItemChanged(const FileSystemNodeItemPtr& value) {
  if (!value) return;
  const FileSystemNodeItemPtr keep = value;  // the hooks below may not replace it, but be safe
  SetSelectedDestItem(nullptr);
  SetSelectedFlatDiffItem(nullptr);
  UpdateAclDetails(keep->RelativePath());
}

void MainWindowViewModel::OnSelectedDestItemChanged(const FileSystemNodeItemPtr& value) {
  if (!value) return;
  const FileSystemNodeItemPtr keep = value;
  SetSelectedSourceItem(nullptr);
  SetSelectedFlatDiffItem(nullptr);
  UpdateAclDetails(keep->RelativePath());
}

void MainWindowViewModel::OnSelectedFlatDiffItemChanged(const FlatDiffItemViewModelPtr& value) {
  if (!value) return;
  const FlatDiffItemViewModelPtr keep = value;
  SetSelectedSourceItem(nullptr);
  SetSelectedDestItem(nullptr);
  UpdateAclDetails(keep->RelativePath());
}

void MainWindowViewModel::SetShowOnlyDiff(bool value) {
  SetProperty(showOnlyDiff_, value, Names::ShowOnlyDiff, {}, [this] { StartDetached(ChangeViewModeAsync()); });
}

void MainWindowViewModel::SetShowOnlyDiffFolders(bool value) {
  SetProperty(showOnlyDiffFolders_, value, Names::ShowOnlyDiffFolders, {}, [this] {
    showOnlyDiffFoldersFlag_->store(showOnlyDiffFolders_, std::memory_order_relaxed);
    if (showOnlyDiff_) StartDetached(ChangeViewModeAsync());
  });
}

Command& MainWindowViewModel::CancelCommand() {
  if (!cancelCommand_) cancelCommand_ = std::make_unique<RelayCommand>([this] { Cancel(); });
  return *cancelCommand_;
}

AsyncRelayCommand& MainWindowViewModel::ExportDiffLogCommand() {
  if (!exportDiffLogCommand_)
    exportDiffLogCommand_ = std::make_unique<AsyncRelayCommand>([this] { return ExportDiffLogAsync(); });
  return *exportDiffLogCommand_;
}

AsyncRelayCommand& MainWindowViewModel::ExportErrorLogCommand() {
  if (!exportErrorLogCommand_)
    exportErrorLogCommand_ = std::make_unique<AsyncRelayCommand>([this] { return ExportErrorLogAsync(); });
  return *exportErrorLogCommand_;
}

AsyncRelayCommand& MainWindowViewModel::ScanSourceCommand() {
  if (!scanSourceCommand_)
    scanSourceCommand_ = std::make_unique<AsyncRelayCommand>([this] { return ScanSourceAsync(); });
  return *scanSourceCommand_;
}

AsyncRelayCommand& MainWindowViewModel::CompareCommand() {
  if (!compareCommand_) compareCommand_ = std::make_unique<AsyncRelayCommand>([this] { return CompareAsync(); });
  return *compareCommand_;
}

}  // namespace zentorra::app
