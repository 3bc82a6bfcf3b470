#pragma once
// The system's own message text for an errno value, as the platform layer reports failures.

#include <string>

#include "Platform/SystemResult.h"

namespace zentorra::platform::linux_detail {

// strerror_r: thread-safe, unlike strerror.
std::string SystemMessage(int error);

// The failure of a system call that set `error`.
SystemError ErrorFromErrno(int error);

}  // namespace zentorra::platform::linux_detail
