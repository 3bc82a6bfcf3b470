#include "ViewModels/LogFileNames.h"

#include <ctime>
#include <vector>

#include "Helpers/OrdinalIgnoreCase.h"
#include "Helpers/Utf8.h"

namespace zentorra::app {

std::string LocalTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%y%m%d_%H%M%S", &local);
  return std::string(text, length);
}

std::string WithCsvExtension(std::string path) {
  // Compare the last four characters, not bytes: a letter outside ASCII may still equal one of
  // "csv" ignoring case (U+017F LATIN SMALL LETTER LONG S is "S" in upper case).
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < path.size();) {
    starts.push_back(pos);
    (void)DecodeUtf8(path, pos);
  }
  const bool hasCsv = starts.size() >= 4 &&
                      EqualsOrdinalIgnoreCase(std::string_view(path).substr(starts[starts.size() - 4]), ".csv");
  if (!hasCsv) path += ".csv";
  return path;
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace zentorra::app
