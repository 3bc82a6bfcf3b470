#include "ViewModels/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <system_error>

namespace zentorra::app {
namespace {

[[noreturn]] void Fail(const char* action, const std::string& path, int error) {
  throw std::runtime_error(std::string("Cannot ") + action + " '" + path + "': " +
                           std::error_code(error, std::generic_category()).message() + ".");
}

class DescriptorSink final : public ByteSink {
 public:
  DescriptorSink(int fd, const std::string& shownPath) : fd_(fd), shownPath_(shownPath) {}
  void Write(const char* data, std::size_t size) override {
    while (size != 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("write to", shownPath_, errno);
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }

 private:
  int fd_;
  const std::string& shownPath_;
};

// The new file beside the target; closed and removed again unless it was renamed over the target.
class TemporaryFile {
 public:
  // Returns 0 or the errno of the failure.
  int Create(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.size() > 200) name.resize(200);  // stays below NAME_MAX with what is added
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = folder + "." + name + "." + std::to_string(random() % 100000000) + ".tmp";
      fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd_ >= 0) {
        path_ = std::move(candidate);
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty() && !committed_) ::unlink(path_.c_str());
  }
  int Fd() const noexcept { return fd_; }
  const std::string& Path() const noexcept { return path_; }
  // Returns 0 or the errno of a failed close; the descriptor is gone either way.
  int Close() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }
  void Commit() noexcept { committed_ = true; }

 private:
  int fd_ = -1;
  std::string path_;
  bool committed_ = false;
};

std::string FollowLink(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;  // a dangling link is replaced like a missing file
  std::string result(resolved);
  std::free(resolved);
  return result;
}

}  // namespace

void ReplaceFileWith(const std::string& path, const ContentWriter& writeContent) {
  if (path.empty()) Fail("save to", path, ENOENT);
  const std::string target = FollowLink(path);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) Fail("save to", path, EISDIR);
  // The rename needs only the folder's permission; a file the user may not write must still refuse.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) Fail("save to", path, errno);

  if (exists && !S_ISREG(existing.st_mode)) {
    // A device or pipe is written where it stands: a rename would replace it with a plain file.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) Fail("save to", path, errno);
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    DescriptorSink sink(fd, path);
    writeContent(sink);
    return;
  }

  TemporaryFile temporary;
  if (const int error = temporary.Create(target); error != 0) Fail("save to", path, error);
  if (exists) (void)::fchmod(temporary.Fd(), existing.st_mode & 0777);
  DescriptorSink sink(temporary.Fd(), path);
  writeContent(sink);
  if (::fsync(temporary.Fd()) != 0) Fail("write to", path, errno);
  if (const int error = temporary.Close(); error != 0) Fail("write to", path, error);
  if (::rename(temporary.Path().c_str(), target.c_str()) != 0) Fail("save to", path, errno);
  temporary.Commit();
}

}  // namespace zentorra::app
