#include "Platform/Linux/SystemFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/Linux/FileHandle.h"

namespace zentorra::platform::linux_detail {

std::optional<std::string> ReadSystemFile(const std::string& path) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) return std::nullopt;
  // The largest asked for, /proc/meminfo, is under 2 KiB.
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > (1u << 20)) return std::nullopt;  // no file of this kind is that long
  }
}

}  // namespace zentorra::platform::linux_detail
