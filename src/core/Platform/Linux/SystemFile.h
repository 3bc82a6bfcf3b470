#pragma once
// Reading the kernel's own text files (/proc, /sys), which tell no size.

#include <optional>
#include <string>

namespace zentorra::platform::linux_detail {

// The whole text of the file at `path`; none when it cannot be opened or read, or is longer than
// any such file is (1 MiB).
std::optional<std::string> ReadSystemFile(const std::string& path);

}  // namespace zentorra::platform::linux_detail
