#include "Models/SnapshotFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Models/AclJsonContext.h"
#include "Models/ByteStream.h"
#include "Models/GzipReader.h"
#include "Models/GzipWriter.h"
#include "Models/ReadAheadSource.h"

namespace zentorra {
namespace {

std::string SystemText(int error) { return std::error_code(error, std::generic_category()).message(); }

[[noreturn]] void ThrowSystem(const char* action, const std::string& path, int error) {
  throw SnapshotFileError(std::string("Cannot ") + action + " '" + path + "': " + SystemText(error) + ".");
}

// A file descriptor that is closed when it goes out of scope, unless Close() already did (and
// checked) it.
class FileHandle {
 public:
  explicit FileHandle(int fd = -1) noexcept : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int Get() const noexcept { return fd_; }
  // Returns 0 or the errno of a failed close. The descriptor is gone either way (Linux never
  // leaves it open, and retrying after EINTR could close a descriptor another thread just got).
  int Close() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

class FileSink final : public ByteSink {
 public:
  FileSink(int fd, const std::string& path) : fd_(fd), path_(path) {}
  void Write(const char* data, std::size_t size) override {
    while (size != 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowSystem("write to", path_, errno);
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }

 private:
  int fd_;
  const std::string& path_;
};

class FileSource final : public ByteSource {
 public:
  FileSource(int fd, const std::string& path) : fd_(fd), path_(path) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, capacity);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) ThrowSystem("read", path_, errno);
    }
  }

 private:
  int fd_;
  const std::string& path_;
};

// Writes the compressed snapshot to an open descriptor and flushes it to the disk.
void WriteSnapshotTo(const AclNode& root, int fd, bool syncToDisk, const std::string& shownPath) {
  FileSink file(fd, shownPath);
  GzipWriter gzip(file);
  AclJsonContext::Default().Write(root, gzip);
  gzip.Finish();
  if (syncToDisk && ::fsync(fd) != 0) ThrowSystem("write to", shownPath, errno);
}

// The new file beside the target; removed again unless it was renamed over the target.
class TemporaryFile {
 public:
  // Creates a fresh file with `mode` less the umask (or what a default ACL of the folder says).
  // Returns the errno of the failure, 0 on success.
  int Create(const std::string& target, mode_t mode) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // Stay below NAME_MAX with the added dot, suffix and extension.
    if (name.size() > 200) name.resize(200);
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string suffix(8, ' ');
      for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
      std::string candidate = folder + "." + name + "." + suffix + ".tmp";
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
      if (fd >= 0) {
        handle_.reset(new FileHandle(fd));
        path_ = std::move(candidate);
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }

  ~TemporaryFile() {
    handle_.reset();
    if (!path_.empty() && !committed_) ::unlink(path_.c_str());
  }

  int Fd() const { return handle_->Get(); }
  const std::string& Path() const { return path_; }
  int Close() { return handle_->Close(); }
  void Commit() { committed_ = true; }

 private:
  std::unique_ptr<FileHandle> handle_;
  std::string path_;
  bool committed_ = false;
};

// The file that a save writes: a symbolic link is followed, so the link stays and its target gets
// the snapshot, as when the file is simply opened for writing.
std::string ResolveTarget(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;  // a dangling link: replaced like a missing file
  std::string result(resolved);
  std::free(resolved);
  return result;
}

void SyncFolderOf(const std::string& target) {
  // Makes the rename itself durable. The snapshot is complete either way, so a failure here (a
  // file system that cannot sync folders) does not fail the save.
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

void SaveSnapshot(const AclNode& root, const std::string& path) {
  // An empty path would otherwise put the temporary file in the working folder before failing.
  if (path.empty()) ThrowSystem("save to", path, ENOENT);
  const std::string target = ResolveTarget(path);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) ThrowSystem("save to", path, EISDIR);
  // Replacing by rename needs only the folder's permission; a file that may not be written must
  // still refuse the save, as it would refuse an open for writing.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) ThrowSystem("save to", path, errno);

  // A device or pipe is written where it stands: renaming over it would replace it.
  const bool replaceable = !exists || S_ISREG(existing.st_mode);
  TemporaryFile temporary;
  // A replacement starts private and takes the old file's permissions below, so nobody can open it
  // in between with rights the old file did not grant; a new file gets the mode of a plain create.
  const int createError = replaceable ? temporary.Create(target, exists ? 0600 : 0666) : EPERM;
  if (createError != 0) {
    // A folder that refuses new files may still hold a file that the user may rewrite: write it in
    // place, as an editor would. Only then can a failure midway lose the former content, so the
    // one failure known in advance, the nesting limit, is checked first.
    if (!exists || (createError != EACCES && createError != EPERM)) ThrowSystem("save to", path, createError);
    AclJsonContext::Default().CheckNesting(root);
    FileHandle file(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0) ThrowSystem("save to", path, errno);
    WriteSnapshotTo(root, file.Get(), S_ISREG(existing.st_mode), path);
    if (const int error = file.Close(); error != 0) ThrowSystem("write to", path, error);
    return;
  }

  // Keep the owner and permissions of the file being replaced, or root saving over a user's
  // file would take it from them. Best effort: only root may give a file away (a user can still
  // keep a group they belong to), some file systems refuse both, and the snapshot itself is
  // still written correctly there. chown comes first because it may clear mode bits.
  if (exists) {
    if (::fchown(temporary.Fd(), existing.st_uid, existing.st_gid) != 0)
      (void)::fchown(temporary.Fd(), static_cast<uid_t>(-1), existing.st_gid);
    (void)::fchmod(temporary.Fd(), existing.st_mode & 0777);
    // With an access ACL the group bits are only its mask: the bits alone would give the mask's
    // rights to the owning group and drop the named entries, so the ACL itself is copied too.
    if (acl_t acl = acl_get_file(target.c_str(), ACL_TYPE_ACCESS); acl != nullptr) {
      (void)acl_set_fd(temporary.Fd(), acl);
      acl_free(acl);
    }
  }
  WriteSnapshotTo(root, temporary.Fd(), true, path);
  if (const int error = temporary.Close(); error != 0) ThrowSystem("write to", path, error);
  if (::rename(temporary.Path().c_str(), target.c_str()) != 0) ThrowSystem("save to", path, errno);
  temporary.Commit();
  SyncFolderOf(target);
}

AclNodePtr LoadSnapshot(const std::string& path) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.Get() < 0) ThrowSystem("open", path, errno);
  FileSource source(file.Get(), path);
  GzipReader gzip(source);
  // The file is read and decompressed on a second thread while this one parses.
  ReadAheadSource text(gzip);
  return AclJsonContext::Default().Read(text);
}

}  // namespace zentorra
