// The diff log and the error log as CSV files.
//
// Rows are gathered and lines written on the pool: a diff log of a million differences would
// otherwise hold the window for seconds. The pool task gets its own references to the trees and
// the error bag, so a scan or load that replaces them meanwhile changes nothing in the file.

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "Helpers/SuggestedFileNames.h"
#include "Helpers/TextFormat.h"
#include "Models/CsvFile.h"
#include "Resources/AppStrings.h"
#include "app/Foundation/PoolTask.h"
#include "app/ViewModels/FlatDiffCollection.h"
#include "app/ViewModels/MainWindowViewModel.h"
#include "app/ViewModels/TopLevelServices.h"

namespace zentorra::app {
namespace {

// Asks the main window for the file to write. Nothing when there is no main window or the user
// cancels; otherwise the picked path with the ".csv" rule applied.
QCoro::Task<std::optional<std::string>> PickCsvTarget(std::string title, std::string suggestedName) {
  TopLevelServices* topLevel = MainTopLevel();
  if (topLevel == nullptr) co_return std::nullopt;
  SaveFilePickerOptions options;
  options.Title = std::move(title);
  options.SuggestedFileName = std::move(suggestedName);
  options.DefaultExtension = "csv";
  options.FileTypeChoices = {{"CSV File", {"*.csv"}}, {"All Files", {"*.*"}}};
  const std::optional<StorageItem> picked = co_await topLevel->SaveFilePickerAsync(std::move(options));
  if (!picked) co_return std::nullopt;
  co_return WithCsvExtension(picked->LocalPath ? *picked->LocalPath : picked->Name);
}

}  // namespace

QCoro::Task<> MainWindowViewModel::ExportDiffLogAsync() {
  if (!rootData_ && !destRootData_) co_return;
  const std::string suggestedName = "AclDiffLog_" + LocalTimeStamp();
  try {
    const std::optional<std::string> target =
        co_await PickCsvTarget(std::string(AppStrings::DialogSaveDiffLog()), suggestedName);
    if (!target) co_return;
    const WriteUnderWay counted(*this);
    SetStatusMessage(std::string(AppStrings::StatusExportingDiffLog()));
    // The rows come from the nodes' statuses, so the log, like a save, waits for a comparison of
    // these trees that is writing them, and one that comes later waits for it: the file lists one
    // whole comparison, never some nodes of two.
    // The trees and the folders their rows name are taken together, before any wait.
    const AclNodePtr source = rootData_;
    const AclNodePtr dest = destRootData_;
    const std::string sourcePath = sourceFolderPath_;
    const std::string destPath = destFolderPath_;
    std::vector<const AclNode*> read;
    for (const AclNodePtr& tree : {source, dest})
      if (tree) read.push_back(tree.get());
    const TreeStatusGate::Pass reading = co_await statusGate_.Enter(std::move(read), TreeStatusGate::Use::Saving);
    SetStatusMessage(std::string(AppStrings::StatusExportingDiffLog()));  // again, after a wait for its turn
    auto collectAndWrite = [source, dest, sourcePath, destPath, path = *target,
                            header = std::string(AppStrings::DiffLogHeader()),
                            folderWord = std::string(AppStrings::ItemTypeFolder()),
                            fileWord = std::string(AppStrings::ItemTypeFile())] {
      // Every difference, whatever the view shows: the folders-only filter is not applied.
      const std::atomic<bool> unused{false};
      std::vector<FlatDiffItemViewModelPtr> rows;
      if (source) CollectDiffsAsFlatList(*source, sourcePath, destPath, rows, true, false, false, unused);
      if (dest) CollectDiffsAsFlatList(*dest, sourcePath, destPath, rows, false, true, false, unused);
      SaveCsvFile(path, header, [&](CsvWriter& csv) {
        for (const FlatDiffItemViewModelPtr& row : rows)
          csv.WriteRecord({{row->IsDirectory() ? folderWord : fileWord, false},
                           {row->PathTargetBadge(), false},
                           {row->RelativePath(), true},
                           {row->AbsolutePath(), true},
                           {row->StatusIcon(), false},
                           {row->DiffDetail(), true}});
      });
    };
    co_await RunOnPool(std::move(collectAndWrite));
    SetStatusMessage(FormatMessage(AppStrings::DiffLogSaved(), {FileNameOf(*target)}));
  } catch (...) {
    ReportFailure(AppStrings::LogError(), std::current_exception());
  }
}

QCoro::Task<> MainWindowViewModel::ExportErrorLogAsync() {
  // The records shown now, which the suggested name describes: a run that ends while the user
  // picks the file shows its own records, but this file is still about these.
  const ScanErrorBagPtr errors = scanErrors_;
  if (errors->empty()) co_return;
  const std::string suggestedName =
      "AclSkipLog_" + scanTargetLabel_ + "(" + scanTargetFolderName_ + ")_" + LocalTimeStamp();
  try {
    const std::optional<std::string> target =
        co_await PickCsvTarget(std::string(AppStrings::kErrorLogPickerTitle), suggestedName);
    if (!target) co_return;
    const WriteUnderWay counted(*this);
    SetStatusMessage(std::string(AppStrings::StatusExportingErrorLog()));
    auto write = [errors, path = *target, header = std::string(AppStrings::ErrorLogHeader())] {
      SaveCsvFile(path, header, [&](CsvWriter& csv) {
        // The records present now; a scan still running may add more, which this file leaves out.
        for (const ScanErrorItem& record : errors->Snapshot()) {
          // A Linux path may hold a double quote, so it is doubled here too.
          csv.WriteRecord({{record.ItemType, false}, {record.TargetPath, true}, {record.ErrorMessage, true}});
        }
      });
    };
    co_await RunOnPool(std::move(write));
    SetStatusMessage(FormatMessage(AppStrings::ErrorLogSaved(), {FileNameOf(*target)}));
  } catch (...) {
    ReportFailure(AppStrings::LogError(), std::current_exception());
  }
}

}  // namespace zentorra::app
