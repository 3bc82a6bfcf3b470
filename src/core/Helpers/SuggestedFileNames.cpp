#include "Helpers/SuggestedFileNames.h"

#include "Helpers/FileHelper.h"
#include "Helpers/OrdinalIgnoreCase.h"
#include <vector>

#include "Helpers/Utf8.h"

namespace zentorra {
namespace {

// Whether the last characters of `text`, as many as `ending` has, equal it ordinally ignoring
// case. Characters, not bytes: a letter outside ASCII may equal one of the ending ignoring case
// while taking more bytes (U+017F, the long s, is an "S" in upper case).
bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < text.size();) {
    starts.push_back(pos);
    (void)DecodeUtf8(text, pos);
  }
  return starts.size() >= ending.size() &&
         EqualsOrdinalIgnoreCase(text.substr(starts[starts.size() - ending.size()]), ending);
}

}  // namespace

std::string TimeStamp(const std::tm& local) {
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%y%m%d_%H%M%S", &local);
  return std::string(text, length);
}

std::string LocalTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return TimeStamp(local);
}

std::string SuggestedSnapshotName(std::string_view prefix, const std::string& folderPath, std::string_view stamp) {
  std::string name(prefix);
  name += FileHelper::GetSafeFolderName(folderPath);
  name += ")_";
  name += stamp;
  return name;
}

std::string WithSnapshotExtension(std::string path) {
  if (EndsWithIgnoringCase(path, ".json.gz")) return path;
  if (EndsWithIgnoringCase(path, ".json")) return path + ".gz";
  return path + ".json.gz";
}

std::string WithCsvExtension(std::string path) {
  if (!EndsWithIgnoringCase(path, ".csv")) path += ".csv";
  return path;
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace zentorra
