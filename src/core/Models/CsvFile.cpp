#include "Models/CsvFile.h"

#include "Platform/FileSaving.h"

namespace zentorra {

void SaveCsvFile(const std::string& path, std::string_view header,
                 const std::function<void(CsvWriter&)>& writeRecords) {
  const platform::FileOperationResult saved = platform::SaveFile(path, [&](ByteSink& out) {
    CsvWriter csv(out);
    csv.WriteLine(header);
    writeRecords(csv);
    csv.Flush();
  });
  if (!saved.Ok()) throw CsvFileError(saved.Error);
}

}  // namespace zentorra
