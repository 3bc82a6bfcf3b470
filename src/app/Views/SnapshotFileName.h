#pragma once
// The names the Save pickers suggest, and the snapshot extension that a picked name is given.

#include <string>
#include <string_view>

#include <QDateTime>

namespace zentorra::app {

// "Source(" + the safe name of the folder + ")_" + yyMMdd_HHmmss of `now`, without extension;
// `prefix` is "Source(" or "Dest(".
std::string SuggestedSnapshotName(std::string_view prefix, const std::string& folderPath, const QDateTime& now);

// The path ending in ".json.gz": unchanged when it does (in any letter case), with ".gz" added
// when it ends in ".json", else with ".json.gz" added. Compared ordinally ignoring case.
std::string WithSnapshotExtension(std::string path);

}  // namespace zentorra::app
