#pragma once
// An open file descriptor that is closed when it goes out of scope, unless Close() already did
// (and checked) it.

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace zentorra::platform::linux_detail {

class FileHandle {
 public:
  explicit FileHandle(int fd = -1) noexcept : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int Get() const noexcept { return fd_; }
  bool IsOpen() const noexcept { return fd_ >= 0; }

  // Returns 0 or the errno of a failed close. The descriptor is gone either way (Linux never
  // leaves it open, and retrying after EINTR could close a descriptor another thread just got).
  int Close() noexcept {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

}  // namespace zentorra::platform::linux_detail
