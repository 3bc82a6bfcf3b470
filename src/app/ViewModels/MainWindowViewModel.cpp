/*
 * Builds the main window's view model and runs its operations. The constructor starts with empty
 * row and detail collections and placeholder records. It ties the operation list's busy state to
 * IsScanning and the failure boundary to the status line. RunOperation wraps every operation's
 * steps: it routes whatever escapes them to the status line, and at the end it closes and shows
 * the records of a scan or comparison. Setting one selection clears the other two and refills the
 * detail panes. Commands are created lazily.
 */
#include "app/ViewModels/MainWindowViewModel.h"

#include "Helpers/TextFormat.h"
#include "Resources/AppStrings.h"
#include "app/Foundation/Detached.h"
#include "app/Foundation/PoolTask.h"
#include "Engine/OperationCanceled.h"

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
      shownRecords_([] {
        // Placeholder records so that shownRecords_ is never null before the first scan or
        // comparison; ScanErrors() and the error log dereference it without a check.
        auto none = std::make_shared<Operation::Records>();
        none->TargetLabel = "Source";
        none->TargetFolderName = "Unknown";
        return none;
      }()),
      operations_([this](bool busy) { SetIsScanning(busy); }),
      failures_([this](const std::string& message) { SetStatusMessage(message); }) {
  windowTitle_ = GetDeterministicWindowTitle();
}

MainWindowViewModel::~MainWindowViewModel() = default;

QCoro::Task<> MainWindowViewModel::RunOperation(OperationKind kind, OperationEnding ending, OperationSteps steps) {
  // An operation nobody waits for (a change of view mode) may outlive the model: its frame's own
  // watcher tells, and then nothing of the model is touched.
  const LifetimeToken::Watcher alive = alive_.Watch();
  // The Operation lives in this coroutine frame, so it ends exactly when the steps end, whether
  // they finish, throw or are canceled.
  Operation operation(operations_, kind);
  try {
    co_await steps(operation);
  } catch (const OperationCanceled&) {
    // The model may be gone by the time a failure arrives; only then is nothing reported.
    if (alive.expired()) co_return;
    // An empty CanceledText means a cancellation is reported like any failure. For example, both
    // exports pass {LogError, {}}, so a canceled export shows the LogError format.
    if (ending.CanceledText.empty()) failures_.Report(std::current_exception(), ending.FailureFormat);
    else SetStatusMessage(std::string(ending.CanceledText));
  } catch (...) {
    if (alive.expired()) co_return;
    failures_.Report(std::current_exception(), ending.FailureFormat);
  }
  if (alive.expired()) co_return;
  // The records of a scan or comparison are complete now: nothing adds to them after this.
  if (const auto& records = operation.RecordsOf()) {
    // This runs after a failure or cancellation too, as long as the model is alive. Closing before
    // ShowRecords means the bag the window counts never grows afterwards.
    records->Bag->Close();
    ShowRecords(records);
  }
}

void MainWindowViewModel::ShowRecords(std::shared_ptr<const Operation::Records> records) {
  shownRecords_ = std::move(records);
  // The count and HasScanErrors both come from this one read of the bag's size.
  const auto count = static_cast<std::int32_t>(shownRecords_->Bag->size());
  SetScanErrorCount(count);
  SetHasScanErrors(count > 0);
}

std::function<void(std::int32_t)> MainWindowViewModel::ProgressOf(const Operation& operation,
                                                                  std::function<void(std::int32_t)> handler) {
  // The watcher taken here makes reports that arrive after the model ends get dropped instead of
  // touching it.
  return PostToUiThread<std::int32_t>(alive_.Watch(), operation.Reports(), failures_, std::move(handler));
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
  // Clearing the other two selections with null fires their hooks, and those return at once on
  // null, so this never recurses back here.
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
  // Nobody awaits the view-mode change; RunOperation's lifetime watcher covers a model dropped
  // before it runs.
  SetProperty(showOnlyDiff_, value, Names::ShowOnlyDiff, {}, [this] { StartDetached(ChangeViewModeAsync()); });
}

void MainWindowViewModel::SetShowOnlyDiffFolders(bool value) {
  SetProperty(showOnlyDiffFolders_, value, Names::ShowOnlyDiffFolders, {}, [this] {
    // The flag is stored before the rebuild starts, so the pool task reads the new value. The
    // rebuild runs only when the differences-only view is on; otherwise the flag is just kept for
    // later.
    showOnlyDiffFoldersFlag_->store(showOnlyDiffFolders_, std::memory_order_relaxed);
    if (showOnlyDiff_) StartDetached(ChangeViewModeAsync());
  });
}

Command& MainWindowViewModel::CancelCommand() {
  // Made on first read, then the same object is returned, so every binding holds one command.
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
