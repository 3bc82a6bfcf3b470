#pragma once
// The names of exported log files.

#include <string>

namespace zentorra::app {

// The current local time as "yyMMdd_HHmmss", the stamp at the end of a suggested log name.
std::string LocalTimeStamp();

// The path with ".csv" appended unless it already ends in it (ordinal, ignoring case): "log"
// gives "log.csv", "log.CSV" stays, "log.txt" gives "log.txt.csv", "log." gives "log..csv".
std::string WithCsvExtension(std::string path);

// The last component of a path: the file name with its extension, without its folder.
std::string FileNameOf(const std::string& path);

}  // namespace zentorra::app
