#pragma once
// The system's own message text for an errno value, as the platform layer reports failures.

#include <string>
#include <string_view>

#include "Platform/FileOperationResult.h"
#include "Platform/SystemResult.h"

namespace zentorra::platform::linux_detail {

// strerror_r: thread-safe, unlike strerror.
std::string SystemMessage(int error);

// The failure of a system call that set `error`.
SystemError ErrorFromErrno(int error);

// "Cannot <action> '<path>': <the system's message>."
inline FileOperationResult FileFailure(std::string_view action, std::string_view path, int error) {
  return FileOperationResult::Failure(action, path, error, SystemMessage(error));
}

}  // namespace zentorra::platform::linux_detail
