#pragma once
// The one view model behind the main window: paths, status line, progress, the two snapshots,
// the rows of both trees and of the difference list, the detail panes, the selections, the view
// mode and the title; its commands and operations.
//
// Everything here is used on the UI thread. Pool work (scan, comparison, the difference list, file
// work) gets copies or shared ownership of what it reads, so it never reaches into this object.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Models/AclNode.h"
#include "Models/ScanErrorItem.h"
#include "app/Foundation/Command.h"
#include "app/Foundation/FailureBoundary.h"
#include "app/Foundation/LifetimeToken.h"
#include "app/Foundation/ObservableCollection.h"
#include "app/Foundation/ObservableObject.h"
#include "app/Foundation/ReadWriteTurn.h"
#include "app/Models/AclEntryDisplay.h"
#include "app/Models/FileSystemNodeItem.h"
#include "app/ViewModels/FlatDiffItemViewModel.h"
#include "app/ViewModels/Operation.h"

namespace zentorra::app {

using FileSystemNodeItems = ObservableCollection<FileSystemNodeItem>;
using FlatDiffItems = ObservableCollection<FlatDiffItemViewModel>;
using AclEntryDisplays = ObservableCollection<AclEntryDisplay>;

class MainWindowViewModel final : public ObservableObject {
 public:
  struct Names {
    static constexpr PropertyName ScanErrorCount = "ScanErrorCount";
    static constexpr PropertyName HasScanErrors = "HasScanErrors";
    static constexpr PropertyName SourceFolderPath = "SourceFolderPath";
    static constexpr PropertyName DestFolderPath = "DestFolderPath";
    static constexpr PropertyName IsScanning = "IsScanning";
    static constexpr PropertyName StatusMessage = "StatusMessage";
    static constexpr PropertyName ProgressValue = "ProgressValue";
    static constexpr PropertyName ProgressMax = "ProgressMax";
    static constexpr PropertyName IsProgressIndeterminate = "IsProgressIndeterminate";
    static constexpr PropertyName RootData = "RootData";
    static constexpr PropertyName HasData = "HasData";
    static constexpr PropertyName DestRootData = "DestRootData";
    static constexpr PropertyName HasDestData = "HasDestData";
    static constexpr PropertyName SourceItems = "SourceItems";
    static constexpr PropertyName DestItems = "DestItems";
    static constexpr PropertyName FlatDiffItems = "FlatDiffItems";
    static constexpr PropertyName WindowTitle = "WindowTitle";
    static constexpr PropertyName SelectedSourceItem = "SelectedSourceItem";
    static constexpr PropertyName SelectedDestItem = "SelectedDestItem";
    static constexpr PropertyName SelectedFlatDiffItem = "SelectedFlatDiffItem";
    static constexpr PropertyName ShowOnlyDiff = "ShowOnlyDiff";
    static constexpr PropertyName ShowOnlyDiffFolders = "ShowOnlyDiffFolders";
  };

  MainWindowViewModel();
  ~MainWindowViewModel();

  // --- Observable properties, in declaration order ---
  std::int32_t ScanErrorCount() const noexcept { return scanErrorCount_; }
  void SetScanErrorCount(std::int32_t value) { SetProperty(scanErrorCount_, value, Names::ScanErrorCount); }
  bool HasScanErrors() const noexcept { return hasScanErrors_; }
  void SetHasScanErrors(bool value) { SetProperty(hasScanErrors_, value, Names::HasScanErrors); }
  const std::string& SourceFolderPath() const noexcept { return sourceFolderPath_; }
  void SetSourceFolderPath(std::string value) { SetProperty(sourceFolderPath_, std::move(value), Names::SourceFolderPath); }
  const std::string& DestFolderPath() const noexcept { return destFolderPath_; }
  void SetDestFolderPath(std::string value) { SetProperty(destFolderPath_, std::move(value), Names::DestFolderPath); }
  bool IsScanning() const noexcept { return isScanning_; }
  void SetIsScanning(bool value) { SetProperty(isScanning_, value, Names::IsScanning); }
  const std::string& StatusMessage() const noexcept { return statusMessage_; }
  void SetStatusMessage(std::string value) { SetProperty(statusMessage_, std::move(value), Names::StatusMessage); }
  double ProgressValue() const noexcept { return progressValue_; }
  void SetProgressValue(double value) { SetProperty(progressValue_, value, Names::ProgressValue); }
  double ProgressMax() const noexcept { return progressMax_; }
  void SetProgressMax(double value) { SetProperty(progressMax_, value, Names::ProgressMax); }
  bool IsProgressIndeterminate() const noexcept { return isProgressIndeterminate_; }
  void SetIsProgressIndeterminate(bool value) {
    SetProperty(isProgressIndeterminate_, value, Names::IsProgressIndeterminate);
  }
  const AclNodePtr& RootData() const noexcept { return rootData_; }
  void SetRootData(AclNodePtr value) { SetProperty(rootData_, std::move(value), Names::RootData, Names::HasData); }
  const AclNodePtr& DestRootData() const noexcept { return destRootData_; }
  void SetDestRootData(AclNodePtr value) {
    SetProperty(destRootData_, std::move(value), Names::DestRootData, Names::HasDestData);
  }
  const std::shared_ptr<FileSystemNodeItems>& SourceItems() const noexcept { return sourceItems_; }
  void SetSourceItems(std::shared_ptr<FileSystemNodeItems> value) {
    SetProperty(sourceItems_, std::move(value), Names::SourceItems);
  }
  const std::shared_ptr<FileSystemNodeItems>& DestItems() const noexcept { return destItems_; }
  void SetDestItems(std::shared_ptr<FileSystemNodeItems> value) { SetProperty(destItems_, std::move(value), Names::DestItems); }
  const std::shared_ptr<app::FlatDiffItems>& FlatDiffItems() const noexcept { return flatDiffItems_; }
  void SetFlatDiffItems(std::shared_ptr<app::FlatDiffItems> value) {
    SetProperty(flatDiffItems_, std::move(value), Names::FlatDiffItems);
  }
  const std::string& WindowTitle() const noexcept { return windowTitle_; }
  void SetWindowTitle(std::string value) { SetProperty(windowTitle_, std::move(value), Names::WindowTitle); }
  const FileSystemNodeItemPtr& SelectedSourceItem() const noexcept { return selectedSourceItem_; }
  void SetSelectedSourceItem(FileSystemNodeItemPtr value);
  const FileSystemNodeItemPtr& SelectedDestItem() const noexcept { return selectedDestItem_; }
  void SetSelectedDestItem(FileSystemNodeItemPtr value);
  const FlatDiffItemViewModelPtr& SelectedFlatDiffItem() const noexcept { return selectedFlatDiffItem_; }
  void SetSelectedFlatDiffItem(FlatDiffItemViewModelPtr value);
  bool ShowOnlyDiff() const noexcept { return showOnlyDiff_; }
  void SetShowOnlyDiff(bool value);
  bool ShowOnlyDiffFolders() const noexcept { return showOnlyDiffFolders_; }
  void SetShowOnlyDiffFolders(bool value);

  // --- Read-only properties ---
  bool HasData() const noexcept { return rootData_ != nullptr; }
  bool HasDestData() const noexcept { return destRootData_ != nullptr; }
  AclEntryDisplays& SourceAclDetails() noexcept { return *sourceAclDetails_; }
  AclEntryDisplays& DestAclDetails() noexcept { return *destAclDetails_; }

  // --- Commands: created on first read, the same object afterwards ---
  Command& CancelCommand();
  AsyncRelayCommand& ExportDiffLogCommand();
  AsyncRelayCommand& ExportErrorLogCommand();
  AsyncRelayCommand& ScanSourceCommand();
  AsyncRelayCommand& CompareCommand();

  // --- Operations (each ends every failure in the status line unless said otherwise) ---
  QCoro::Task<> ScanSourceAsync();
  QCoro::Task<> CompareAsync();
  void Cancel();
  // Rebuilds the rows of the current view; a failure reaches the caller.
  QCoro::Task<> RebuildUiTreesAsync();
  QCoro::Task<> ChangeViewModeAsync();
  QCoro::Task<> SaveDataAsync(std::string path);
  QCoro::Task<> SaveDestDataAsync(std::string path);
  QCoro::Task<> LoadDataAsync(std::string path);
  QCoro::Task<> LoadDestDataAsync(std::string path);
  QCoro::Task<> ExportDiffLogAsync();
  QCoro::Task<> ExportErrorLogAsync();
  // Refills both detail panes for a relative path ("." for the root); none or "" empties them. The
  // path is only read, while the call lasts: a selected row's path may be of any length.
  void UpdateAclDetails(std::optional<std::string_view> relativePath);

  // --- Rows ---
  static FileSystemNodeItemPtr CreateUiNode(const std::shared_ptr<const AclNode>& node);
  static FileSystemNodeItemPtr CreateBasicUiNode(const AclNode& node);

  static std::string GetDeterministicWindowTitle();

  // The operations running now; the exit road reads it.
  OperationList& Operations() noexcept { return operations_; }

  // The records that ScanErrorCount counts: those of the scan or comparison that ended last, or of
  // the one that started last while it runs (tests and the error log read them).
  const ScanErrorBagPtr& ScanErrors() const noexcept { return shownRecords_->Bag; }

 private:
  void OnSelectedSourceItemChanged(const FileSystemNodeItemPtr& value);
  void OnSelectedDestItemChanged(const FileSystemNodeItemPtr& value);
  void OnSelectedFlatDiffItemChanged(const FlatDiffItemViewModelPtr& value);

  std::int32_t scanErrorCount_ = 0;
  bool hasScanErrors_ = false;
  std::string sourceFolderPath_;
  std::string destFolderPath_;
  bool isScanning_ = false;
  std::string statusMessage_;
  double progressValue_ = 0;
  double progressMax_ = 0;
  bool isProgressIndeterminate_ = false;
  AclNodePtr rootData_;
  AclNodePtr destRootData_;
  std::shared_ptr<FileSystemNodeItems> sourceItems_;
  std::shared_ptr<FileSystemNodeItems> destItems_;
  std::shared_ptr<app::FlatDiffItems> flatDiffItems_;
  std::string windowTitle_;
  FileSystemNodeItemPtr selectedSourceItem_;
  FileSystemNodeItemPtr selectedDestItem_;
  FlatDiffItemViewModelPtr selectedFlatDiffItem_;
  bool showOnlyDiff_ = false;
  bool showOnlyDiffFolders_ = false;
  // The folders-only flag as the pool task that builds the difference list reads it: shared, so
  // the task may outlive this model, and atomic, so the UI thread may change it meanwhile.
  std::shared_ptr<std::atomic<bool>> showOnlyDiffFoldersFlag_;

  std::unique_ptr<AclEntryDisplays> sourceAclDetails_;
  std::unique_ptr<AclEntryDisplays> destAclDetails_;

  std::unique_ptr<RelayCommand> cancelCommand_;
  std::unique_ptr<AsyncRelayCommand> exportDiffLogCommand_;
  std::unique_ptr<AsyncRelayCommand> exportErrorLogCommand_;
  std::unique_ptr<AsyncRelayCommand> scanSourceCommand_;
  std::unique_ptr<AsyncRelayCommand> compareCommand_;

  // What the count, the "Skipped" label and the error log show: the records of one scan or
  // comparison, with the tree ("Source" or "Dest") and the folder name that the error log's
  // suggested name gives them.
  std::shared_ptr<const Operation::Records> shownRecords_;
  // Every operation running now (Operation.h): Cancel, IsScanning and the exit road read it.
  OperationList operations_;
  // Comparisons and whatever replaces a tree (a scan or load ending) write the trees and their
  // statuses, saves and the diff log read them: one at a time, or readers together.
  ReadWriteTurn treeTurn_;
  // Where the progress reports' setters and the operations end their failures: the status line.
  FailureBoundary failures_;

  // --- Operations (ScanOperations.cpp, SnapshotOperations.cpp, LogExports.cpp) ---
  // What an operation's end shows when it fails or is canceled.
  struct OperationEnding {
    std::string_view FailureFormat;  // its "{0}" gets the failure's message
    std::string_view CanceledText;   // shown for a cancellation; none: a cancellation is a failure too
  };
  using OperationSteps = std::function<QCoro::Task<>(Operation&)>;
  // Runs `steps` as one operation of `kind` (in MainWindowViewModel.cpp): the Operation lives
  // exactly as long as the run, and whatever escapes the steps ends in the status line as `ending`
  // says, through the model's one failure route. A scan or comparison shows its records at its end.
  QCoro::Task<> RunOperation(OperationKind kind, OperationEnding ending, OperationSteps steps);
  // Makes these records the ones the window counts and the error log writes.
  void ShowRecords(std::shared_ptr<const Operation::Records> records);
  // A progress callback of `operation` for pool work: each call runs `handler` on the UI thread,
  // until the operation or the model ends.
  std::function<void(std::int32_t)> ProgressOf(const Operation& operation, std::function<void(std::int32_t)> handler);

  QCoro::Task<> ScanSourceSteps(Operation& operation);
  // How long a scan's folder check may take before the scan shows itself started anyway.
  static constexpr std::chrono::milliseconds kPathCheckMoment{300};
  // The scan's first texts and busy flag, once.
  void ShowScanStarted(Operation& operation);
  QCoro::Task<> CompareSteps(Operation& operation);
  // Scans `folderPath` (as typed; made absolute on the pool too) on the pool into a new tree,
  // adding the items it cannot read to the operation's records; a stop ends the wait at once.
  QCoro::Task<AclNodePtr> ScanFolderOnPool(std::string folderPath, Operation& operation,
                                           std::function<void(std::int32_t)> progress);
  // The two steps of a comparison once it holds the trees: compare them on the pool, then show
  // the outcome (rows, detail panes, status line).
  QCoro::Task<> CompareTreesAsync(AclNodePtr source, AclNodePtr dest, Operation& operation);
  QCoro::Task<> ShowComparisonAsync(std::chrono::steady_clock::time_point start);
  QCoro::Task<> SaveSnapshotAsync(AclNodePtr snapshot, std::string path, std::string_view firstText);
  QCoro::Task<> LoadSnapshotAsync(std::string path, bool destination);
  QCoro::Task<> ExportDiffLogSteps(Operation& operation);
  QCoro::Task<> ExportErrorLogSteps(Operation& operation);
  // --- end of the operation helpers ---

  // Work that reaches the model later through the event loop (a change of view mode that nobody
  // waits for, a progress report) checks it first, so a model dropped meanwhile is left alone.
  LifetimeToken alive_;

 public:
  // The properties the window binds to, each with its name, getter and (where the window writes
  // it) setter.
  struct Properties;
};

struct MainWindowViewModel::Properties {
  using VM = MainWindowViewModel;
  static constexpr PropertyDescriptor ScanErrorCount{Names::ScanErrorCount, &VM::ScanErrorCount};
  static constexpr PropertyDescriptor HasScanErrors{Names::HasScanErrors, &VM::HasScanErrors};
  static constexpr PropertyDescriptor SourceFolderPath{Names::SourceFolderPath, &VM::SourceFolderPath,
                                                       &VM::SetSourceFolderPath};
  static constexpr PropertyDescriptor DestFolderPath{Names::DestFolderPath, &VM::DestFolderPath,
                                                     &VM::SetDestFolderPath};
  static constexpr PropertyDescriptor IsScanning{Names::IsScanning, &VM::IsScanning};
  static constexpr PropertyDescriptor StatusMessage{Names::StatusMessage, &VM::StatusMessage};
  static constexpr PropertyDescriptor ProgressValue{Names::ProgressValue, &VM::ProgressValue};
  static constexpr PropertyDescriptor ProgressMax{Names::ProgressMax, &VM::ProgressMax};
  static constexpr PropertyDescriptor IsProgressIndeterminate{Names::IsProgressIndeterminate,
                                                              &VM::IsProgressIndeterminate};
  static constexpr PropertyDescriptor HasData{Names::HasData, &VM::HasData};
  static constexpr PropertyDescriptor HasDestData{Names::HasDestData, &VM::HasDestData};
  static constexpr PropertyDescriptor SourceItems{Names::SourceItems, &VM::SourceItems};
  static constexpr PropertyDescriptor DestItems{Names::DestItems, &VM::DestItems};
  static constexpr PropertyDescriptor FlatDiffItems{Names::FlatDiffItems, &VM::FlatDiffItems};
  static constexpr PropertyDescriptor WindowTitle{Names::WindowTitle, &VM::WindowTitle};
  static constexpr PropertyDescriptor SelectedSourceItem{Names::SelectedSourceItem, &VM::SelectedSourceItem,
                                                         &VM::SetSelectedSourceItem};
  static constexpr PropertyDescriptor SelectedDestItem{Names::SelectedDestItem, &VM::SelectedDestItem,
                                                       &VM::SetSelectedDestItem};
  static constexpr PropertyDescriptor SelectedFlatDiffItem{Names::SelectedFlatDiffItem, &VM::SelectedFlatDiffItem,
                                                           &VM::SetSelectedFlatDiffItem};
  static constexpr PropertyDescriptor ShowOnlyDiff{Names::ShowOnlyDiff, &VM::ShowOnlyDiff, &VM::SetShowOnlyDiff};
  static constexpr PropertyDescriptor ShowOnlyDiffFolders{Names::ShowOnlyDiffFolders, &VM::ShowOnlyDiffFolders,
                                                          &VM::SetShowOnlyDiffFolders};
};

}  // namespace zentorra::app
