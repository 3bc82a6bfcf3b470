// Scan, comparison and cancellation.
//
// Overlapping runs: a scan or comparison waits for no other run (only a comparison's pool step
// waits for a save of the same tree, TreeStatusGate.h, and Cancel ends that wait too). Each run
// has its own stop source, its own error bag and its own copies of the trees it hands to the
// pool, so a later run can replace any of them in the model while an earlier pool task still uses
// the old ones, and Cancel reaches every run in scanRuns_.

#include <chrono>
#include <filesystem>
#include <system_error>

#include <QString>

#include "Engine/Comparison.h"
#include "Engine/OperationCanceled.h"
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
// long as the mount's timeout, and the window must keep answering meanwhile.
QCoro::Task<bool> NamesExistingFolder(std::string path) {
  if (!CouldNameFolder(path)) co_return false;
  auto isFolder = [path = std::move(path)] {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
  };
  const bool exists = co_await RunOnPool(std::move(isFolder));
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

struct MainWindowViewModel::ScanRun {
  std::stop_source Cancellation;
  // Shared with the pool task that fills it, which may outlive the run.
  ScanErrorBagPtr Errors = std::make_shared<ScanErrorBag>();
  std::string TargetLabel;
  std::string TargetFolderName;
};

QCoro::Task<AclNodePtr> MainWindowViewModel::ScanFolderOnPool(std::string folderPath, std::stop_token token,
                                                              std::function<void(std::int32_t)> progress,
                                                              ScanErrorBagPtr errors) {
  // The pool task holds its own reference to its run's bag. The scan pools rule texts and names
  // SIDs in a cache set of its own, so each scan starts with empty caches and overlapping scans
  // never touch each other's. Even the full path is made there: it asks the system for the
  // current folder.
  auto scan = [folderPath = std::move(folderPath), token, progress = std::move(progress),
               errors = std::move(errors)] {
    const std::string fullPath = std::filesystem::absolute(folderPath).lexically_normal().string();
    return BuildDataTreeFast(fullPath, token, progress, errors.get());
  };
  AclNodePtr root = co_await RunOnPool(std::move(scan), token);
  co_return root;
}

std::shared_ptr<MainWindowViewModel::ScanRun> MainWindowViewModel::BeginScanOrCompare(std::string targetLabel,
                                                                                   std::string targetFolderName) {
  auto run = std::make_shared<ScanRun>();
  run->TargetLabel = std::move(targetLabel);
  run->TargetFolderName = std::move(targetFolderName);
  scanRuns_.push_back(run);
  ShowRecordsOf(*run);  // none yet: the count goes to 0
  return run;
}

void MainWindowViewModel::ShowRecordsOf(const ScanRun& run) {
  scanErrors_ = run.Errors;
  scanTargetLabel_ = run.TargetLabel;
  scanTargetFolderName_ = run.TargetFolderName;
  const auto count = static_cast<std::int32_t>(scanErrors_->size());
  SetScanErrorCount(count);
  SetHasScanErrors(count > 0);
}

void MainWindowViewModel::FinishScanOrCompare(const std::shared_ptr<ScanRun>& run) {
  // The window shows the records of the run that ended last. They are complete: the run's pool
  // work has ended, so nothing adds to its bag any more, while another run may still fill its own.
  ShowRecordsOf(*run);
  std::erase(scanRuns_, run);
  EndOperation();
}

QCoro::Task<> MainWindowViewModel::ScanSourceAsync() {
  // The folder as it was checked, whatever the path box holds once the check has returned.
  const std::string folder = sourceFolderPath_;
  const bool valid = co_await NamesExistingFolder(folder);
  if (!valid) {
    SetStatusMessage(std::string(AppStrings::ErrorInvalidSourcePath()));
    co_return;
  }
  BeginOperation();
  SetIsProgressIndeterminate(true);
  SetStatusMessage(std::string(AppStrings::StatusScanningSource()));

  const auto run = BeginScanOrCompare("Source", FileHelper::GetSafeFolderName(folder));
  // Reports still queued when the operation ends are dropped, so none can cover the final text.
  LifetimeToken reports;
  auto progress =
      PostToUiThread<std::int32_t>(alive_.Watch(), reports.Watch(), failures_, [this](std::int32_t count) {
        SetStatusMessage(FormatMessage(AppStrings::StatusScanningSourceProgress(), {count}));
      });
  const auto start = Stopwatch::now();

  AclNodePtr replaced;  // the former tree, held until its rows are gone too
  try {
    const AclNodePtr root = co_await ScanFolderOnPool(folder, run->Cancellation.get_token(), progress, run->Errors);
    replaced = rootData_;
    SetRootData(root);
    co_await RebuildUiTreesAsync();
    // The new tree's total, even if another operation replaced RootData during the rebuild.
    const std::int32_t total = AddWrapping(root->FileCount, root->DirectoryCount);
    SetStatusMessage(FormatMessage(AppStrings::StatusScanCompleted(), {total, Elapsed(start)}));
  } catch (const OperationCanceled&) {
    SetStatusMessage(std::string(AppStrings::StatusScanCancelled()));
  } catch (...) {
    ReportFailure(AppStrings::ErrorPrefix(), std::current_exception());
  }
  reports.End();
  ReleaseOffUiThread(std::move(replaced));
  FinishScanOrCompare(run);
}

QCoro::Task<> MainWindowViewModel::CompareAsync() {
  if (!rootData_) co_return;
  // While this run waits, another operation may replace either snapshot, even by none (a load of
  // a file holding null); the comparison then falls back to the trees this run started with or made.
  const AclNodePtr sourceAtStart = rootData_;
  const std::string destFolder = destFolderPath_;  // as checked, whatever the path box holds later
  BeginOperation();
  const auto run = BeginScanOrCompare("Dest", FileHelper::GetSafeFolderName(destFolder));
  const std::stop_token token = run->Cancellation.get_token();
  const auto start = Stopwatch::now();

  LifetimeToken reports;
  AclNodePtr replaced;  // the former destination tree, held until its rows are gone too
  try {
    AclNodePtr scannedDest;
    const bool scanDest = co_await NamesExistingFolder(destFolder);
    if (scanDest) {
      scannedDest = co_await ScanDestinationAsync(destFolder, token, run->Errors, reports.Watch());
      replaced = destRootData_;
      SetDestRootData(scannedDest);
      co_await RebuildUiTreesAsync();
    }
    const AclNodePtr source = rootData_ ? rootData_ : sourceAtStart;
    const AclNodePtr dest = destRootData_ ? destRootData_ : scannedDest;
    if (dest) {
      co_await CompareTreesAsync(source, dest, token, reports.Watch());
      co_await ShowComparisonAsync(start);
    } else {
      SetStatusMessage(std::string(AppStrings::ErrorInvalidDestPath()));
    }
  } catch (const OperationCanceled&) {
    SetStatusMessage(std::string(AppStrings::StatusCompareCancelled()));
  } catch (...) {
    ReportFailure(AppStrings::ErrorCompare(), std::current_exception());
  }
  reports.End();
  ReleaseOffUiThread(std::move(replaced));
  FinishScanOrCompare(run);
}

QCoro::Task<AclNodePtr> MainWindowViewModel::ScanDestinationAsync(std::string folder, std::stop_token token,
                                                                  ScanErrorBagPtr errors,
                                                                  LifetimeToken::Watcher reports) {
  SetIsProgressIndeterminate(true);
  auto progress =
      PostToUiThread<std::int32_t>(alive_.Watch(), std::move(reports), failures_, [this](std::int32_t count) {
        SetStatusMessage(FormatMessage(AppStrings::StatusScanningDest(), {count}));
      });
  AclNodePtr scanned =
      co_await ScanFolderOnPool(std::move(folder), std::move(token), std::move(progress), std::move(errors));
  co_return scanned;
}

QCoro::Task<> MainWindowViewModel::CompareTreesAsync(AclNodePtr source, AclNodePtr dest, std::stop_token token,
                                                     LifetimeToken::Watcher reports) {
  // Both trees' statuses are this run's to write until its pool task has ended: it waits for a
  // save of either tree that is already reading them (unless canceled meanwhile), and a save that
  // comes later waits for it.
  // (A braced list inside the co_await would trip g++ 12: "array used as initializer".)
  std::vector<const AclNode*> written{source.get(), dest.get()};
  const TreeStatusGate::Pass writing =
      co_await statusGate_.Enter(std::move(written), TreeStatusGate::Use::Comparing, token);
  SetIsProgressIndeterminate(false);
  SetProgressMax(static_cast<double>(AddWrapping(AddWrapping(source->FileCount, source->DirectoryCount), 1)));
  SetProgressValue(0);
  auto progress =
      PostToUiThread<std::int32_t>(alive_.Watch(), std::move(reports), failures_, [this](std::int32_t pairs) {
        SetProgressValue(pairs);
        SetStatusMessage(
            FormatMessage(AppStrings::StatusComparing(), {pairs, static_cast<std::int64_t>(ProgressMax())}));
      });
  // The task holds both trees: either may be replaced in the model while it writes statuses.
  auto compareTrees = [source = std::move(source), dest = std::move(dest), token, progress = std::move(progress)] {
    std::int32_t pairs = 0;
    CompareDataModels(*source, *dest, token, progress, &pairs);
  };
  co_await RunOnPool(std::move(compareTrees), token);
}

QCoro::Task<> MainWindowViewModel::ShowComparisonAsync(std::chrono::steady_clock::time_point start) {
  SetIsProgressIndeterminate(true);
  co_await RebuildUiTreesAsync();
  std::optional<std::string> selectedPath;
  if (selectedFlatDiffItem_) selectedPath = selectedFlatDiffItem_->RelativePath();
  else if (selectedSourceItem_) selectedPath = selectedSourceItem_->RelativePath();
  else if (selectedDestItem_) selectedPath = selectedDestItem_->RelativePath();
  UpdateAclDetails(selectedPath);
  SetStatusMessage(FormatMessage(AppStrings::StatusCompareCompleted(), {Elapsed(start)}));
}

void MainWindowViewModel::Cancel() {
  if (!isScanning_ || scanRuns_.empty()) return;
  SetStatusMessage(std::string(AppStrings::StatusCanceling()));
  for (const std::shared_ptr<ScanRun>& run : scanRuns_) run->Cancellation.request_stop();
}

}  // namespace zentorra::app
