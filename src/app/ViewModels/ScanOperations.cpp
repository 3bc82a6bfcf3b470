// Scan, comparison and cancellation.
//
// Overlapping runs: each scan or comparison is an Operation of its own (Operation.h) with its own
// stop source and records, and hands the pool copies of what it reads, so a later run can replace
// any tree in the model while an earlier pool task still uses the old one. The long reading of a
// folder runs outside the model's tree turn; replacing a tree, and a comparison from the moment it
// takes its trees to its last text, hold the turn as writers, so what the window shows after
// "Comparison completed" is what was compared, and a scan that ends meanwhile waits for it.

#include <chrono>
#include <filesystem>
#include <system_error>

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include "Engine/Comparison.h"
#include "Engine/TreeScan.h"
#include "Helpers/FileHelper.h"
#include "Helpers/SizeAndDuration.h"
#include "Helpers/TextFormat.h"
#include "Resources/AppStrings.h"
#include "app/Foundation/PoolTask.h"
#include "app/ViewModels/MainWindowViewModel.h"
#include "app/ViewModels/TreeRelease.h"

namespace zentorra::app {
namespace {

// Whether a path box can name a folder at all, from its text alone: not blank (Unicode white space
// counts as blank, as a user sees it) and without a NUL, past which the system would not read.
bool CouldNameFolder(const std::string& path) {
  return path.find('\0') == std::string::npos && !QString::fromStdString(path).trimmed().isEmpty();
}

// Whether a path box names an existing folder (a relative path counts from the current folder).
// The file system is asked on the pool: on a stalled network mount the question alone takes as
// long as the mount's timeout, and the window must keep answering meanwhile; a stop of `token`
// ends the wait.
QCoro::Task<bool> NamesExistingFolder(std::string path, std::stop_token token) {
  if (!CouldNameFolder(path)) co_return false;
  auto isFolder = [path = std::move(path)] {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
  };
  const bool exists = co_await RunOnPoolUntilStopped(std::move(isFolder), std::move(token));
  co_return exists;
}

// Counts are 32-bit and wrap, as the tree totals do.
std::int32_t AddWrapping(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

using Stopwatch = std::chrono::steady_clock;

std::string Elapsed(Stopwatch::time_point start) {
  return FormatTimeSpan(std::chrono::duration_cast<Ticks>(Stopwatch::now() - start), AppStrings::DurationTexts());
}

}  // namespace

QCoro::Task<AclNodePtr> MainWindowViewModel::ScanFolderOnPool(std::string folderPath, Operation& operation,
                                                              std::function<void(std::int32_t)> progress) {
  // The pool task holds its own reference to the operation's records, which outlive a scan that
  // a stop stopped waiting for. The scan pools rule texts and names SIDs in a cache set of its own,
  // so each scan starts with empty caches and overlapping scans never touch each other's. Even the
  // full path is made there: it asks the system for the current folder.
  auto scan = [folderPath = std::move(folderPath), token = operation.Token(), progress = std::move(progress),
               errors = operation.RecordsOf()->Bag] {
    const std::string fullPath = std::filesystem::absolute(folderPath).lexically_normal().string();
    return BuildDataTreeFast(fullPath, token, progress, errors.get());
  };
  AclNodePtr root = co_await RunOnPoolUntilStopped(std::move(scan), operation.Token());
  co_return root;
}

QCoro::Task<> MainWindowViewModel::ScanSourceAsync() {
  return RunOperation(OperationKind::Scan, {AppStrings::ErrorPrefix(), AppStrings::StatusScanCancelled()},
                      [this](Operation& operation) { return ScanSourceSteps(operation); });
}

void MainWindowViewModel::ShowScanStarted(Operation& operation) {
  if (operation.ShowsBusy()) return;
  operation.ShowBusy();
  SetIsProgressIndeterminate(true);
  SetStatusMessage(std::string(AppStrings::StatusScanningSource()));
}

QCoro::Task<> MainWindowViewModel::ScanSourceSteps(Operation& operation) {
  // The folder as it was checked, whatever the path box holds once the check has returned.
  const std::string folder = sourceFolderPath_;
  // A check that has not answered within a moment (a mount that no longer answers) shows the scan
  // as started, so its Cancel can end the wait; one that answers in time keeps the usual order,
  // where a bad path shows its text alone.
  QTimer::singleShot(kPathCheckMoment, QCoreApplication::instance(), [this, &operation, started = operation.Reports()] {
    if (started.lock()) ShowScanStarted(operation);
  });
  const bool valid = co_await NamesExistingFolder(folder, operation.Token());
  if (!valid) {
    SetStatusMessage(std::string(AppStrings::ErrorInvalidSourcePath()));
    co_return;
  }
  ShowScanStarted(operation);
  ShowRecords(operation.StartRecords("Source", FileHelper::GetSafeFolderName(folder)));  // none yet: 0
  auto progress = ProgressOf(operation, [this](std::int32_t count) {
    SetStatusMessage(FormatMessage(AppStrings::StatusScanningSourceProgress(), {count}));
  });
  const auto start = Stopwatch::now();

  const AclNodePtr root = co_await ScanFolderOnPool(folder, operation, std::move(progress));
  const ReadWriteTurn::Pass writing = co_await treeTurn_.Write(operation.Token());
  const ReleasedOffUiThread<const AclNode> replaced(rootData_);  // with its rows, once they are gone too
  SetRootData(root);
  co_await RebuildUiTreesAsync();
  const std::int32_t total = AddWrapping(root->FileCount, root->DirectoryCount);
  SetStatusMessage(FormatMessage(AppStrings::StatusScanCompleted(), {total, Elapsed(start)}));
}

QCoro::Task<> MainWindowViewModel::CompareAsync() {
  return RunOperation(OperationKind::Compare, {AppStrings::ErrorCompare(), AppStrings::StatusCompareCancelled()},
                      [this](Operation& operation) { return CompareSteps(operation); });
}

QCoro::Task<> MainWindowViewModel::CompareSteps(Operation& operation) {
  if (!rootData_) co_return;
  // A load of a file holding null may take the source snapshot away before this run takes its
  // trees; it then compares the tree it started with.
  const AclNodePtr sourceAtStart = rootData_;
  const std::string destFolder = destFolderPath_;  // as checked, whatever the path box holds later
  operation.ShowBusy();
  ShowRecords(operation.StartRecords("Dest", FileHelper::GetSafeFolderName(destFolder)));
  const auto start = Stopwatch::now();

  AclNodePtr scannedDest;
  if (co_await NamesExistingFolder(destFolder, operation.Token())) {
    SetIsProgressIndeterminate(true);
    auto progress = ProgressOf(operation, [this](std::int32_t count) {
      SetStatusMessage(FormatMessage(AppStrings::StatusScanningDest(), {count}));
    });
    scannedDest = co_await ScanFolderOnPool(destFolder, operation, std::move(progress));
  }
  // From here to the last text the trees are this run's: no other comparison writes their
  // statuses, no save reads them half written, and no scan or load replaces them.
  const ReadWriteTurn::Pass writing = co_await treeTurn_.Write(operation.Token());
  const ReleasedOffUiThread<const AclNode> replaced(scannedDest ? destRootData_ : nullptr);
  if (scannedDest) {
    SetDestRootData(scannedDest);
    co_await RebuildUiTreesAsync();
  }
  const AclNodePtr source = rootData_ ? rootData_ : sourceAtStart;
  const AclNodePtr dest = destRootData_;
  if (!dest) {
    SetStatusMessage(std::string(AppStrings::ErrorInvalidDestPath()));
    co_return;
  }
  co_await CompareTreesAsync(source, dest, operation);
  co_await ShowComparisonAsync(start);
}

QCoro::Task<> MainWindowViewModel::CompareTreesAsync(AclNodePtr source, AclNodePtr dest, Operation& operation) {
  SetIsProgressIndeterminate(false);
  SetProgressMax(static_cast<double>(AddWrapping(AddWrapping(source->FileCount, source->DirectoryCount), 1)));
  SetProgressValue(0);
  auto progress = ProgressOf(operation, [this](std::int32_t pairs) {
    SetProgressValue(pairs);
    SetStatusMessage(FormatMessage(AppStrings::StatusComparing(), {pairs, static_cast<std::int64_t>(ProgressMax())}));
  });
  // The task holds both trees. It is waited for to its end, a stop included (the engine sees the
  // stop at its next pair): the statuses it writes are the turn's, which ends only after it.
  auto compareTrees = [source = std::move(source), dest = std::move(dest), token = operation.Token(),
                       progress = std::move(progress)] {
    std::int32_t pairs = 0;
    CompareDataModels(*source, *dest, token, progress, &pairs);
  };
  co_await RunOnPool(std::move(compareTrees), operation.Token());
}

QCoro::Task<> MainWindowViewModel::ShowComparisonAsync(std::chrono::steady_clock::time_point start) {
  SetIsProgressIndeterminate(true);
  co_await RebuildUiTreesAsync();
  // The selected row holds its path while the panes are filled.
  std::optional<std::string_view> selectedPath;
  if (selectedFlatDiffItem_) selectedPath = selectedFlatDiffItem_->RelativePath();
  else if (selectedSourceItem_) selectedPath = selectedSourceItem_->RelativePath();
  else if (selectedDestItem_) selectedPath = selectedDestItem_->RelativePath();
  UpdateAclDetails(selectedPath);
  SetStatusMessage(FormatMessage(AppStrings::StatusCompareCompleted(), {Elapsed(start)}));
}

void MainWindowViewModel::Cancel() {
  if (!operations_.Busy() || !operations_.HasCancelable()) return;
  SetStatusMessage(std::string(AppStrings::StatusCanceling()));
  operations_.Cancel();
}

}  // namespace zentorra::app
