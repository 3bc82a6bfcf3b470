/*
 * Samples this process's processor time and voluntary context switches from getrusage; a failed
 * call gives a default ProcessActivity.
 */
#include "Platform/ProcessActivity.h"

#include <sys/resource.h>

namespace zentorra::platform {

ProcessActivity ReadProcessActivity() noexcept {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return {};
  ProcessActivity activity;
  activity.ProcessorSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // Voluntary switches only: the times the process gave up the processor to wait.
  activity.Waits = usage.ru_nvcsw;
  return activity;
}

}  // namespace zentorra::platform
