#pragma once
// The file names the save pickers suggest, and the extension a picked name is given. Stateless;
// safe on any thread.

#include <ctime>
#include <string>
#include <string_view>

namespace zentorra {

// "yyMMdd_HHmmss" of a broken-down local time: the stamp at the end of every suggested name.
std::string TimeStamp(const std::tm& local);
// The stamp of the current local time.
std::string LocalTimeStamp();

// `prefix` + the safe name of the folder (FileHelper::GetSafeFolderName) + ")_" + `stamp`, without
// extension; `prefix` is "Source(" or "Dest(".
std::string SuggestedSnapshotName(std::string_view prefix, const std::string& folderPath, std::string_view stamp);

// The path ending in ".json.gz": unchanged when it does, with ".gz" added when it ends in ".json",
// else with ".json.gz" added.
std::string WithSnapshotExtension(std::string path);

// The path with ".csv" appended unless it already ends in it: "log" gives "log.csv", "log.CSV"
// stays, "log.txt" gives "log.txt.csv", "log." gives "log..csv".
std::string WithCsvExtension(std::string path);

// The last component of a path: the file name with its extension, without its folder.
std::string FileNameOf(const std::string& path);

}  // namespace zentorra
