/*
 * Copies a POSIX stat record's size, file-type tests, mode bits, owner, group and device into the
 * platform-neutral ItemStatus, casting each to the field's fixed-width type.
 */
#pragma once
// struct stat as the platform-neutral ItemStatus.

#include <sys/stat.h>

#include "Platform/FolderListing.h"

namespace zentorra::platform::linux_detail {

inline ItemStatus ToItemStatus(const struct stat& info) noexcept {
  ItemStatus status;
  status.Length = static_cast<std::int64_t>(info.st_size);
  // This can only be true when the record came from lstat or a no-follow fstatat, because stat
  // follows links.
  status.IsLink = S_ISLNK(info.st_mode);
  status.IsDirectory = S_ISDIR(info.st_mode);
  status.IsRegularFile = S_ISREG(info.st_mode);
  status.Mode = static_cast<std::uint32_t>(info.st_mode);
  status.Owner = static_cast<std::uint32_t>(info.st_uid);
  status.Group = static_cast<std::uint32_t>(info.st_gid);
  status.Device = static_cast<std::uint64_t>(info.st_dev);
  return status;
}

}  // namespace zentorra::platform::linux_detail
