#include "app/Platform/WorkProgress.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace zentorra::app {
namespace {

// The "wchar" count of an accounting file; 0 where it cannot be read, which reads as no progress.
std::uint64_t BytesWritten(const char* accountingFile) {
  const int file = ::open(accountingFile, O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  char text[512];
  const ssize_t length = ::read(file, text, sizeof text - 1);
  ::close(file);
  if (length <= 0) return 0;
  text[length] = '\0';
  const char* field = std::strstr(text, "wchar:");
  return field ? std::strtoull(field + 6, nullptr, 10) : 0;
}

std::uint64_t Nanoseconds(clockid_t clock) {
  timespec time{};
  if (::clock_gettime(clock, &time) != 0) return 0;
  return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(time.tv_nsec);
}

}  // namespace

std::uint64_t WorkProgressCount() {
  constexpr std::uint64_t kStepNs = 10'000'000;
  const std::uint64_t own = Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
  const std::uint64_t all = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
  const std::uint64_t others = all > own ? all - own : 0;
  // The waiting thread writes too: each slice of its event loop wakes the loop through a descriptor.
  const std::uint64_t written = BytesWritten("/proc/self/io");
  const std::uint64_t writtenHere = BytesWritten("/proc/thread-self/io");
  return (written > writtenHere ? written - writtenHere : 0) + others / kStepNs;
}

}  // namespace zentorra::app
