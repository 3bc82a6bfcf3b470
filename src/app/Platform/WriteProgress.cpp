/*
 * Reads how many bytes the process has handed to write calls so far, taken from the kernel's
 * per-process accounting file, with one open and read per call.
 */
#include "app/Platform/WriteProgress.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace zentorra::app {

std::uint64_t BytesWrittenSoFar() {
  const int file = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  char text[512];
  const ssize_t length = ::read(file, text, sizeof text - 1);
  ::close(file);
  if (length <= 0) return 0;
  text[length] = '\0';
  const char* field = std::strstr(text, "wchar:");
  // Adding 6 steps past the six characters of "wchar:", and strtoull skips the spaces before the
  // number.
  return field ? std::strtoull(field + 6, nullptr, 10) : 0;
}

}  // namespace zentorra::app
