#pragma once
// The system's own message text for an errno value, as the platform layer reports failures.

#include <string>

namespace zentorra::platform::linux_detail {

// strerror_r: thread-safe, unlike strerror.
std::string SystemMessage(int error);

}  // namespace zentorra::platform::linux_detail
