#pragma once
// An in-memory file with a path, so that fuzz inputs reach LoadSnapshot through the same open and
// read calls as a file on disk, with nothing written to disk.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

namespace zentorra::fuzz {

class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("zentorra-fuzz", MFD_CLOEXEC)) {
    if (fd_ < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Replaces the content with `bytes`; returns the path that opens it (each open starts at byte 0).
  const std::string& Hold(std::string_view bytes) {
    if (::ftruncate(fd_, 0) != 0) Fail("ftruncate");
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) Fail("pwrite");
      done += static_cast<std::size_t>(n);
    }
    return path_;
  }

 private:
  [[noreturn]] static void Fail(const char* call) {
    std::perror(call);
    std::abort();
  }

  int fd_;
  std::string path_;
};

}  // namespace zentorra::fuzz
