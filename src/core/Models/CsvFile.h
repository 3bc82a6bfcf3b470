#pragma once
// Saving a CSV log as a whole file: the header line, then the records, through the same
// replace-when-complete road as a snapshot, so a failed export leaves an existing file as it was.

#include <functional>
#include <string>
#include <string_view>

#include "Models/CsvWriter.h"
#include "Models/OwnWordsError.h"
#include "Platform/FileSaving.h"

namespace zentorra {

// The one failure type of a log export; what() is the system's message with the action and path.
class CsvFileError : public OwnWordsError {
 public:
  using OwnWordsError::OwnWordsError;
};

// Writes `header` as the first line (as it is), then whatever `writeRecords` adds. Throws
// CsvFileError when the file cannot be written; anything `writeRecords` throws passes through.
// `written` (optional) counts the bytes handed to the file as they go.
void SaveCsvFile(const std::string& path, std::string_view header,
                 const std::function<void(CsvWriter&)>& writeRecords, platform::WriteCounter* written = nullptr);

}  // namespace zentorra
