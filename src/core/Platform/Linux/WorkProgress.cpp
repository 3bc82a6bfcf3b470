#include "Platform/WorkProgress.h"

#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "Platform/Linux/SystemFile.h"

namespace zentorra::platform {
namespace {

// The "wchar" count of an accounting file; 0 where it cannot be read, which reads as no progress.
std::uint64_t BytesWritten(const std::string& accountingFile) {
  const std::optional<std::string> text = linux_detail::ReadSystemFile(accountingFile);
  const std::size_t field = text ? text->find("wchar:") : std::string::npos;
  return field == std::string::npos ? 0 : std::strtoull(text->c_str() + field + 6, nullptr, 10);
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

}  // namespace zentorra::platform
