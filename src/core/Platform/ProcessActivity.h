#pragma once
// What this process's threads have done so far: processor time, and how often they waited.

#include <cstdint>

namespace zentorra::platform {

struct ProcessActivity {
  double ProcessorSeconds = 0;  // user and system time of all threads, ended ones included
  // Times a thread gave up its processor to wait (for a read, a lock, a sleep), as opposed to
  // being preempted. A read that goes to a disk or across a network is one; a read answered
  // from the kernel's caches is none.
  std::int64_t Waits = 0;
};

// One system call; cheap enough to ask a few dozen times a second.
ProcessActivity ReadProcessActivity() noexcept;

}  // namespace zentorra::platform
