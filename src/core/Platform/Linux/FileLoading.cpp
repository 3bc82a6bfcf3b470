#include "Platform/FileLoading.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "Platform/Linux/FileHandle.h"
#include "Platform/Linux/RegularFile.h"
#include "Platform/Linux/SystemError.h"

namespace zentorra::platform {
namespace {

using linux_detail::FileFailure;
using linux_detail::FileHandle;
using linux_detail::OpenRegularFile;

// A failed read, on its way from the source through the reader back to LoadFile, which reports
// what the source kept.
class ReadFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DescriptorSource final : public ByteSource {
 public:
  DescriptorSource(int fd, const std::string& shownPath) : fd_(fd), shownPath_(shownPath) {}

  std::size_t Read(char* buffer, std::size_t capacity) override {
    if (!failure_.Ok()) throw ReadFailure(failure_.Error);
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, capacity);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      failure_ = FileFailure("read", shownPath_, errno);
      throw ReadFailure(failure_.Error);
    }
  }

  // Kept, so that a reader that swallows the exception still cannot pass for a success.
  const FileOperationResult& Failure() const noexcept { return failure_; }

 private:
  int fd_;
  const std::string& shownPath_;
  FileOperationResult failure_;
};

}  // namespace

FileOperationResult LoadFile(const std::string& path, const ContentReader& readContent) {
  FileHandle file;
  if (FileOperationResult opened = OpenRegularFile(path, O_RDONLY, "open", path, file); !opened.Ok()) return opened;
  DescriptorSource source(file.Get(), path);
  try {
    readContent(source);
  } catch (...) {
    // The system's reason wins over whatever a reader made of the data that ended there.
    if (!source.Failure().Ok()) return source.Failure();
    throw;
  }
  return source.Failure();
}

}  // namespace zentorra::platform
