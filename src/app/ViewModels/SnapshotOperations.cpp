// Saving and loading the two snapshots.
//
// The file work runs on the pool; the model changes only on the UI thread, and a load changes it
// only once the whole file has been read and parsed, so a bad file leaves the former snapshot. A
// save reads its tree's statuses under the model's tree turn, so a file holds the statuses of one
// whole comparison; a load replaces its tree under the turn as a writer, so it never lands in the
// middle of a comparison.

#include "Engine/OperationCanceled.h"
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
  auto steps = [this, snapshot = std::move(snapshot), path = std::move(path),
                firstText](Operation& operation) -> QCoro::Task<> {
    if (!snapshot) co_return;
    const std::shared_ptr<WrittenBytes> written = operation.StartWriting();
    operation.ShowBusy();
    SetIsProgressIndeterminate(true);
    SetStatusMessage(std::string(firstText));
    // A comparison already writing this tree's statuses ends first (its texts show meanwhile);
    // one that starts now waits until the file is written.
    const ReadWriteTurn::Pass reading = co_await treeTurn_.Read();
    SetStatusMessage(std::string(firstText));  // again, after a wait that let another run's texts in
    // The task holds the tree, so replacing the snapshot meanwhile cannot free it. The save
    // replaces the file only when the new one is complete: a failure leaves the former file.
    auto save = [snapshot, path, written] { SaveSnapshot(*snapshot, path, written.get()); };
    co_await RunOnPool(std::move(save));
    SetStatusMessage(std::string(AppStrings::StatusSaveComplete()));
  };
  return RunOperation(OperationKind::Save, {AppStrings::ErrorSave(), {}}, std::move(steps));
}

QCoro::Task<> MainWindowViewModel::LoadSnapshotAsync(std::string path, bool destination) {
  auto steps = [this, path = std::move(path), destination](Operation& operation) -> QCoro::Task<> {
    operation.ShowBusy();
    SetIsProgressIndeterminate(true);
    SetStatusMessage(std::string(destination ? AppStrings::StatusLoadingDest() : AppStrings::StatusLoading()));
    auto load = [path, token = operation.Token()] {
      AclNodePtr tree;
      try {
        tree = LoadSnapshot(path);
      } catch (...) {
        platform::ReturnFreedMemory();  // the part of the tree a rejected file had built is freed by now
        throw;
      }
      if (token.stop_requested()) {  // nobody waits for it any more: freed here, not on the UI thread
        tree.reset();
        platform::ReturnFreedMemory();
        throw OperationCanceled();
      }
      return tree;
    };
    // Cancel ends the wait for the file (the earlier snapshot stays); the reading runs on unseen.
    AclNodePtr loaded = co_await RunOnPoolUntilStopped(std::move(load), operation.Token());
    const ReadWriteTurn::Pass writing = co_await treeTurn_.Write(operation.Token());
    const ReleasedOffUiThread<AclNode> replaced(destination ? destRootData_ : rootData_);
    const auto setSnapshot = [this, destination](AclNodePtr snapshot) {
      if (destination) SetDestRootData(std::move(snapshot));
      else SetRootData(std::move(snapshot));
    };
    const AclNodePtr former = destination ? destRootData_ : rootData_;
    // A file holding the text null makes the snapshot absent and leaves the rows and the text.
    setSnapshot(std::move(loaded));
    if (destination ? destRootData_ == nullptr : rootData_ == nullptr) co_return;
    try {
      co_await RebuildUiTreesAsync();
    } catch (...) {
      // The rows still show the former snapshot: it stays, and the load has failed.
      setSnapshot(former);
      throw;
    }
    // After the rebuild, so the difference rows still get the destination folder set before.
    if (destination) SetDestFolderPath("");
    SetStatusMessage(
        std::string(destination ? AppStrings::StatusLoadCompleteDest() : AppStrings::StatusLoadCompleteSource()));
  };
  return RunOperation(OperationKind::Load, {AppStrings::ErrorLoad(), AppStrings::StatusLoadCancelled()},
                      std::move(steps));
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
