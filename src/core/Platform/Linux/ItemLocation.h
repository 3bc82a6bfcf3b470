#pragma once
// Where an item is, for the calls that read it: a name relative to an open folder (or a full path
// relative to the working folder), and the full path for the calls that only take one.

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace zentorra::platform::linux_detail {

class ItemLocation {
 public:
  // An item known by its full path alone.
  explicit ItemLocation(const std::string& fullPath) noexcept
      : folder_(AT_FDCWD), name_(fullPath.c_str()), folderPath_(nullptr), fullPath_(&fullPath) {}
  // The item `name` inside the open folder `folderHandle` whose path is `folderPath`.
  ItemLocation(int folderHandle, const std::string& folderPath, const std::string& name) noexcept
      : folder_(folderHandle), name_(name.c_str()), folderPath_(&folderPath), fullPath_(nullptr), nameRef_(&name) {}

  int Folder() const noexcept { return folder_; }
  const char* Name() const noexcept { return name_; }

  // The full path, for calls that have no relative form. Built on first use into a buffer of the
  // calling thread, so it stays valid until this thread asks another location for its path.
  const std::string& FullPath() const;

 private:
  int folder_;
  const char* name_;
  const std::string* folderPath_;
  const std::string* fullPath_;
  const std::string* nameRef_ = nullptr;
};

// getxattr relative to the location's folder, following links: -1 and errno on failure, as
// getxattr. Uses getxattrat where the kernel has it (decided once per process), else the full path.
ssize_t GetAttribute(const ItemLocation& item, const char* attribute, void* value, std::size_t size);

}  // namespace zentorra::platform::linux_detail
