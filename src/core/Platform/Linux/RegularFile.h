#pragma once
// Opening a file that is loaded or rewritten whole, without ever waiting on anything that is not a
// regular file.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "Platform/FileOperationResult.h"
#include "Platform/Linux/FileHandle.h"

namespace zentorra::platform::linux_detail {

// The refusal of an item of the kind `mode` that is not a regular file: "Cannot <action> '<path>':
// Is a directory." (EISDIR) for a folder, "...: Not a regular file." (EINVAL) for a named pipe,
// socket or device.
FileOperationResult NotRegularFileFailure(std::string_view action, std::string_view shownPath, mode_t mode);

// Opens the regular file at `path` with `flags` (O_RDONLY or O_WRONLY; O_CLOEXEC and O_NOCTTY are
// added) into `file`. A plain open of a named pipe waits until another program opens its other
// end, so the open does not wait (O_NONBLOCK), anything but a regular file is then refused, and
// the descriptor is made to wait again for its reads and writes. A failure names `action` and
// `shownPath`, and leaves `file` closed.
FileOperationResult OpenRegularFile(const std::string& path, int flags, std::string_view action,
                                    std::string_view shownPath, FileHandle& file);

}  // namespace zentorra::platform::linux_detail
