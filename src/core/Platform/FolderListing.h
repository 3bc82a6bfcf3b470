#pragma once
// The operating-system layer for listing one folder.

#include <cstdint>
#include <string>
#include <vector>

namespace zentorra::platform {

struct FolderEntry {
  std::string Name;        // bytes as the file system lists them
  std::string FullPath;    // folder path + "/" + Name
  bool IsDirectory = false;  // true also for a symbolic link whose target is a folder
  bool IsLink = false;       // a symbolic link (never entered by the scan)
  std::string LinkTarget;    // the link's target text when IsLink
  std::string LinkTargetError;  // the system's message when IsLink and the target text could not be read
};

struct FolderListing {
  std::vector<FolderEntry> Entries;  // in listing order; "." and ".." never appear
  std::string Error;                 // the system's message when the listing failed (entries read so far stay)
  bool Ok() const noexcept { return Error.empty(); }
};

// Lists one folder. A folder the account may not list yields no entries and no error.
FolderListing ListFolder(const std::string& fullPath);

struct FileLengthResult {
  std::int64_t Length = 0;
  std::string Error;  // the system's message on failure
  bool Ok() const noexcept { return Error.empty(); }
};

// The length of a file as the listing reports it (a symbolic link's own length; never followed).
FileLengthResult ReadFileLength(const std::string& fullPath);

}  // namespace zentorra::platform
