#include "Views/SnapshotFileName.h"

#include "Helpers/FileHelper.h"
#include "Helpers/OrdinalIgnoreCase.h"

namespace zentorra::app {
namespace {

// Whether `text` ends with `ending` (ASCII), comparing as many characters as the ending has: a
// character of the path may take more bytes than the letter it equals ignoring case (U+017F,
// the long s, is an "S").
bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
  std::size_t start = text.size();
  for (std::size_t characters = 0; characters < ending.size(); ++characters) {
    if (start == 0) return false;
    --start;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  }
  return EqualsOrdinalIgnoreCase(text.substr(start), ending);
}

}  // namespace

std::string SuggestedSnapshotName(std::string_view prefix, const std::string& folderPath, const QDateTime& now) {
  return std::string(prefix) + FileHelper::GetSafeFolderName(folderPath) + ")_" +
         now.toString(QStringLiteral("yyMMdd_HHmmss")).toStdString();
}

std::string WithSnapshotExtension(std::string path) {
  if (EndsWithIgnoringCase(path, ".json.gz")) return path;
  if (EndsWithIgnoringCase(path, ".json")) return path + ".gz";
  return path + ".json.gz";
}

}  // namespace zentorra::app
