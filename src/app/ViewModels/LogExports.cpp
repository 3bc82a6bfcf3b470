// The diff log and the error log as CSV files.
//
// Rows are gathered and lines written on the pool: a diff log of a million differences would
// otherwise hold the window for seconds. The pool task gets its own references to the trees and
// the error bag, so a scan or load that replaces them meanwhile changes nothing in the file.

#include <optional>
#include <string>
#include <vector>

#include "Helpers/SuggestedFileNames.h"
#include "Helpers/TextFormat.h"
#include "Models/CsvFile.h"
#include "Resources/AppStrings.h"
#include "app/Foundation/PoolTask.h"
#include "app/ViewModels/AbsolutePath.h"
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
  return RunOperation(OperationKind::Export, {AppStrings::LogError(), {}},
                      [this](Operation& operation) { return ExportDiffLogSteps(operation); });
}

QCoro::Task<> MainWindowViewModel::ExportDiffLogSteps(Operation& operation) {
  if (!rootData_ && !destRootData_) co_return;
  const std::string suggestedName = "AclDiffLog_" + LocalTimeStamp();
  const std::optional<std::string> target =
      co_await PickCsvTarget(std::string(AppStrings::DialogSaveDiffLog()), suggestedName);
  if (!target) co_return;
  const std::shared_ptr<WrittenBytes> written = operation.StartWriting();
  SetStatusMessage(std::string(AppStrings::StatusExportingDiffLog()));
  // The rows come from the nodes' statuses, so the log, like a save, waits for a comparison of
  // the trees that is writing them, and one that comes later waits for it: the file lists one
  // whole comparison, never some nodes of two.
  const ReadWriteTurn::Pass reading = co_await treeTurn_.Read();
  SetStatusMessage(std::string(AppStrings::StatusExportingDiffLog()));  // again, after a wait for its turn
  // The trees and the folders their rows name, as the turn finds them.
  auto collectAndWrite = [source = rootData_, dest = destRootData_, sourcePath = sourceFolderPath_,
                          destPath = destFolderPath_, path = *target, written,
                          header = std::string(AppStrings::DiffLogHeader()),
                          folderWord = std::string(AppStrings::ItemTypeFolder()),
                          fileWord = std::string(AppStrings::ItemTypeFile())] {
    // Every difference, whatever the view shows: the folders-only filter is not applied.
    std::vector<DiffEntry> diffs;
    if (source) diffs = FindDiffs(*source, true, false, nullptr);
    if (dest) {
      const std::vector<DiffEntry> extra = FindDiffs(*dest, false, true, nullptr);
      diffs.insert(diffs.end(), extra.begin(), extra.end());
    }
    // Each record is written from its node's own texts, the absolute path in parts: a snapshot may
    // hold a path of a gigabyte, and the file holds it whole while no copy of it is made.
    const auto writeRows = [&](CsvWriter& csv) {
      for (const DiffEntry& diff : diffs) {
        const AclNode& node = *diff.Node;
        csv.AddField(node.IsDirectory ? folderWord : fileWord, CsvText::Word);
        csv.AddField(diff.Badge.View(), CsvText::Word);
        csv.AddField(node.RelativePath, CsvText::Name);
        csv.AddField({}, CsvText::Name);
        ForEachAbsolutePathPart(diff.OnSource ? sourcePath : destPath, node.RelativePath,
                                [&csv](std::string_view part) { csv.AppendToField(part); });
        csv.AddField(diff.StatusIcon.View(), CsvText::Word);
        csv.AddField(diff.Detail.View(), CsvText::Message);
        csv.EndRecord();
      }
    };
    SaveCsvFile(path, header, writeRows, written.get());
  };
  co_await RunOnPool(std::move(collectAndWrite));
  SetStatusMessage(FormatMessage(AppStrings::DiffLogSaved(), {FileNameOf(*target)}));
}

QCoro::Task<> MainWindowViewModel::ExportErrorLogAsync() {
  return RunOperation(OperationKind::Export, {AppStrings::LogError(), {}},
                      [this](Operation& operation) { return ExportErrorLogSteps(operation); });
}

QCoro::Task<> MainWindowViewModel::ExportErrorLogSteps(Operation& operation) {
  // The records shown now, which the suggested name describes: a run that ends while the user
  // picks the file shows its own records, but this file is still about these.
  const std::shared_ptr<const Operation::Records> records = shownRecords_;
  if (records->Bag->empty()) co_return;
  const std::string suggestedName =
      "AclSkipLog_" + records->TargetLabel + "(" + records->TargetFolderName + ")_" + LocalTimeStamp();
  const std::optional<std::string> target =
      co_await PickCsvTarget(std::string(AppStrings::kErrorLogPickerTitle), suggestedName);
  if (!target) co_return;
  const std::shared_ptr<WrittenBytes> written = operation.StartWriting();
  SetStatusMessage(std::string(AppStrings::StatusExportingErrorLog()));
  auto write = [errors = records->Bag, path = *target, written, header = std::string(AppStrings::ErrorLogHeader())] {
    const auto writeRecords = [&](CsvWriter& csv) {
      // The records present now; a scan still running may add more, which this file leaves out.
      for (const ScanErrorItem& record : errors->Snapshot()) {
        csv.WriteRecord(
            {{record.ItemType, CsvText::Word}, {record.TargetPath, CsvText::Name}, {record.ErrorMessage, CsvText::Message}});
      }
    };
    SaveCsvFile(path, header, writeRecords, written.get());
  };
  co_await RunOnPool(std::move(write));
  SetStatusMessage(FormatMessage(AppStrings::ErrorLogSaved(), {FileNameOf(*target)}));
}

}  // namespace zentorra::app
