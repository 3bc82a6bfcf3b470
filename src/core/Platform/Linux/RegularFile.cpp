#include "Platform/Linux/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "Platform/Linux/SystemError.h"

namespace zentorra::platform::linux_detail {

FileOperationResult NotRegularFileFailure(std::string_view action, std::string_view shownPath, mode_t mode) {
  if (S_ISDIR(mode)) return FileFailure(action, shownPath, EISDIR);
  // No errno names this refusal: the words are the program's own, which the window shows in its
  // language.
  return FileOperationResult::OwnFailure(action, shownPath, EINVAL, "ErrorReasonNotRegularFile", "Not a regular file");
}

FileOperationResult OpenRegularFile(const std::string& path, int flags, std::string_view action,
                                    std::string_view shownPath, FileHandle& file) {
  // The cost of O_NONBLOCK: a file on which another program (a file server) holds a lease fails
  // with "Resource temporarily unavailable" instead of waiting for the lease to be given back.
  FileHandle opened(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!opened.IsOpen()) return FileFailure(action, shownPath, errno);
  struct stat info {};
  if (::fstat(opened.Get(), &info) != 0) return FileFailure(action, shownPath, errno);
  if (!S_ISREG(info.st_mode)) return NotRegularFileFailure(action, shownPath, info.st_mode);
  const int status = ::fcntl(opened.Get(), F_GETFL);
  if (status < 0 || ::fcntl(opened.Get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
    return FileFailure(action, shownPath, errno);
  }
  file = std::move(opened);
  return {};
}

}  // namespace zentorra::platform::linux_detail
