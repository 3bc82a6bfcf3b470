// Saving and loading the two snapshots.
//
// The file work runs on the pool; the model changes only on the UI thread, and a load changes it
// only once the whole file has been read and parsed, so a bad file leaves the former snapshot. A
// save and a comparison of the same tree take turns (TreeStatusGate.h), so a file holds the
// statuses of one whole comparison.

#include "Helpers/TextFormat.h"
#include "Models/SnapshotFile.h"
#include "Platform/Memory.h"
#include "Resources/AppStrings.h"
#include "app/Foundation/PoolTask.h"
#include "app/ViewModels/MainWindowViewModel.h"
#include "app/ViewModels/TreeRelease.h"

namespace zentorra::app {

QCoro::Task<> MainWindowViewModel::SaveSnapshotAsync(AclNodePtr snapshot, std::string path,
                                                     std::string_view firstText) {
  if (!snapshot) co_return;
  const WriteUnderWay counted(*this);
  BeginOperation();
  SetIsProgressIndeterminate(true);
  SetStatusMessage(std::string(firstText));
  try {
    // A comparison already writing this tree's statuses ends first (its texts show meanwhile);
    // a comparison that starts now waits until the file is written.
    std::vector<const AclNode*> read{snapshot.get()};
    const TreeStatusGate::Pass reading = co_await statusGate_.Enter(std::move(read), TreeStatusGate::Use::Saving);
    SetStatusMessage(std::string(firstText));  // again, after a wait that let another run's texts in
    // The task holds the tree, so replacing the snapshot meanwhile cannot free it. The save
    // replaces the file only when the new one is complete: a failure leaves the former file.
    auto save = [snapshot, path] { SaveSnapshot(*snapshot, path); };
    co_await RunOnPool(std::move(save));
    SetStatusMessage(std::string(AppStrings::StatusSaveComplete()));
  } catch (...) {
    ReportFailure(AppStrings::ErrorSave(), std::current_exception());
  }
  EndOperation();
}

QCoro::Task<> MainWindowViewModel::LoadSnapshotAsync(std::string path, bool destination) {
  BeginOperation();
  SetIsProgressIndeterminate(true);
  SetStatusMessage(std::string(destination ? AppStrings::StatusLoadingDest() : AppStrings::StatusLoading()));
  AclNodePtr replaced;  // the former tree, held until its rows are gone too
  try {
    auto load = [path] {
      try {
        return LoadSnapshot(path);
      } catch (...) {
        platform::ReturnFreedMemory();  // the part of the tree a rejected file had built is freed by now
        throw;
      }
    };
    AclNodePtr loaded = co_await RunOnPool(std::move(load));
    replaced = destination ? destRootData_ : rootData_;
    // A file holding the text null makes the snapshot absent and leaves the rows and the text.
    if (destination) SetDestRootData(std::move(loaded));
    else SetRootData(std::move(loaded));
    if (destination ? destRootData_ != nullptr : rootData_ != nullptr) {
      co_await RebuildUiTreesAsync();
      // After the rebuild, so the difference rows still get the destination folder set before.
      if (destination) SetDestFolderPath("");
      SetStatusMessage(std::string(destination ? AppStrings::StatusLoadCompleteDest()
                                               : AppStrings::StatusLoadCompleteSource()));
    }
  } catch (...) {
    ReportFailure(AppStrings::ErrorLoad(), std::current_exception());
  }
  ReleaseOffUiThread(std::move(replaced));
  EndOperation();
}

QCoro::Task<> MainWindowViewModel::SaveDataAsync(std::string path) {
  return SaveSnapshotAsync(rootData_, std::move(path), AppStrings::StatusSaving());
}

QCoro::Task<> MainWindowViewModel::SaveDestDataAsync(std::string path) {
  return SaveSnapshotAsync(destRootData_, std::move(path), AppStrings::StatusSavingDest());
}

QCoro::Task<> MainWindowViewModel::LoadDataAsync(std::string path) { return LoadSnapshotAsync(std::move(path), false); }

QCoro::Task<> MainWindowViewModel::LoadDestDataAsync(std::string path) {
  return LoadSnapshotAsync(std::move(path), true);
}

}  // namespace zentorra::app
