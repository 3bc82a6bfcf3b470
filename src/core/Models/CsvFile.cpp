/*
 * Runs a CSV export through the platform's whole-file save and reports a failed save as
 * CsvFileError.
 */
#include "Models/CsvFile.h"


namespace zentorra {

void SaveCsvFile(const std::string& path, std::string_view header,
                 const std::function<void(CsvWriter&)>& writeRecords, platform::WriteCounter* written) {
  const auto write = [&](ByteSink& out) {
    CsvWriter csv(out);
    csv.WriteLine(header);
    writeRecords(csv);
    csv.Flush();
  };
  // The lambda runs inside SaveFile, so its final Flush reaches the file before the save
  // completes.
  const platform::FileOperationResult saved = platform::SaveFile(path, write, written);
  if (!saved.Ok()) throw CsvFileError(saved);
}

}  // namespace zentorra
