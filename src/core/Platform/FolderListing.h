#pragma once
// The operating-system layer for listing one folder and reaching its items by name.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SystemResult.h"

namespace zentorra::platform {

struct FolderEntry {
  std::string Name;             // bytes as the file system lists them
  bool IsDirectory = false;     // true also for a symbolic link whose target is a folder
  bool IsLink = false;          // a symbolic link (never entered by the scan)
  std::string LinkTarget;       // the link's target text when IsLink
  std::string LinkTargetError;  // the system's message when IsLink and the target text could not be read
};

// `folderPath` + "/" + `name`, without doubling the separator of "/".
std::string JoinPath(std::string_view folderPath, std::string_view name);
// The same into `path`, reusing its storage.
void AssignJoinedPath(std::string& path, std::string_view folderPath, std::string_view name);

// A folder opened once: listed, then its items are read by name relative to it, which spares the
// kernel a walk of the whole path for every item. Owns its handle; movable, not copyable.
class OpenFolder {
 public:
  OpenFolder() noexcept;
  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&& other) noexcept;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder();

  // Opens a folder. A folder the account may not list opens without failure and lists nothing.
  static SystemResult<OpenFolder> Open(std::string fullPath);

  // The entries in listing order; "." and ".." never appear, hidden entries do. A failure keeps
  // the entries read before it.
  SystemResult<std::vector<FolderEntry>> List() const;

  const std::string& Path() const noexcept { return path_; }
  // The system's handle (a file descriptor on Linux), -1 for a folder that lists nothing.
  int NativeHandle() const noexcept;

 private:
  struct Handle;  // the platform's own handle type, which closes itself
  std::string path_;
  std::unique_ptr<Handle> handle_;
};

// Opens and lists one folder; a folder the account may not list yields no entries and no error.
SystemResult<std::vector<FolderEntry>> ListFolder(const std::string& fullPath);

// What one item is by itself (a symbolic link is not followed): its length as the listing reports
// it, and the facts its rules are mapped from when it is no link.
struct ItemStatus {
  std::int64_t Length = 0;
  bool IsLink = false;
  bool IsDirectory = false;
  bool IsRegularFile = false;
  std::uint32_t Mode = 0;  // permission bits, the POSIX way
  std::uint32_t Owner = 0;
  std::uint32_t Group = 0;
  std::uint64_t Device = 0;
};

// The status of `name` inside `folder`, without following a link.
SystemResult<ItemStatus> ReadItemStatus(const OpenFolder& folder, const std::string& name);

}  // namespace zentorra::platform
