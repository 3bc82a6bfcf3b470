#pragma once
// Calling code that might wait forever on a named pipe, without letting a regression hang the suite.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>

namespace zentorra::test {

// Runs `call` on a thread of its own and returns what it returned, or nothing when it had not ended
// after a generous time. It is then taken to wait for the other end of the named pipe at `pipe`
// (in its open or in a read or write): both ends are opened, and the reading one drained, until
// the call has ended, so the thread can finish and the process exit. The reading end is opened
// first and held to the end, so a writer that wakes up never meets a pipe without a reader (which
// would raise SIGPIPE).
inline std::optional<std::string> CallWithHangGuard(const std::string& pipe, const std::function<std::string()>& call) {
  std::future<std::string> done = std::async(std::launch::async, call);
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return done.get();

  const int readEnd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int writeEnd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  // A reader that the open above woke reads the end of the data once no writer is left.
  if (writeEnd >= 0) ::close(writeEnd);
  char buffer[1 << 16];
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    if (readEnd >= 0) (void)::read(readEnd, buffer, sizeof buffer);
  }
  if (readEnd >= 0) ::close(readEnd);
  return std::nullopt;
}

}  // namespace zentorra::test
