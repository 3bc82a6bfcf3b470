// Linux file saving: a temporary file beside the target, renamed over it once complete; or, where
// the folder refuses new files, an in-place rewrite that starts only once the new content is whole
// and has room in the file. Only a regular file is ever replaced or rewritten.

#include "Platform/FileSaving.h"

#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Linux/FileHandle.h"
#include "Platform/Linux/FileSavingTesting.h"
#include "Platform/Linux/RegularFile.h"
#include "Platform/Linux/SystemError.h"

namespace zentorra::platform {
namespace {

using linux_detail::FileFailure;
using linux_detail::FileHandle;
using linux_detail::NotRegularFileFailure;
using linux_detail::OpenRegularFile;

// A failure of the system, thrown from anywhere inside a save (the sink included) and turned back
// into the result where SaveFile returns.
class SaveFailure : public std::runtime_error {
 public:
  explicit SaveFailure(FileOperationResult result)
      : std::runtime_error(result.Error), result_(std::move(result)) {}
  const FileOperationResult& Result() const noexcept { return result_; }

 private:
  FileOperationResult result_;
};

// Called before every write to a file (tests stall a save with it).
std::function<void()>& BeforeEachWrite() {
  static std::function<void()> hook;
  return hook;
}

[[noreturn]] void Fail(std::string_view action, const std::string& shownPath, int error) {
  throw SaveFailure(FileFailure(action, shownPath, error));
}

// Writes to an open descriptor. The first failure is kept, so a writer that swallows the exception
// still cannot pass for a success.
class DescriptorSink final : public ByteSink {
 public:
  DescriptorSink(int fd, const std::string& shownPath, WriteCounter* written)
      : fd_(fd), shownPath_(shownPath), written_(written) {}

  void Write(const char* data, std::size_t size) override {
    ThrowIfFailed();
    if (BeforeEachWrite()) BeforeEachWrite()();
    while (size != 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        failure_ = FileFailure("write to", shownPath_, errno);
        ThrowIfFailed();
      }
      data += n;
      size -= static_cast<std::size_t>(n);
      if (written_) written_->fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
    }
  }

  void ThrowIfFailed() const {
    if (!failure_.Ok()) throw SaveFailure(failure_);
  }

 private:
  int fd_;
  const std::string& shownPath_;
  WriteCounter* written_;
  FileOperationResult failure_;
};

// Runs the writer into `sink`; a failure of the sink wins over whatever the writer made of it.
void Produce(const ContentWriter& writeContent, DescriptorSink& sink) {
  try {
    writeContent(sink);
  } catch (...) {
    sink.ThrowIfFailed();
    throw;
  }
  sink.ThrowIfFailed();
}

// The whole new content of an in-place rewrite, held in memory until it is known to fit. That
// costs the size of the file (compressed, for a snapshot) only on this rare road; chunks keep a
// large content from being copied while it grows.
class StagedContent final : public ByteSink {
 public:
  void Write(const char* data, std::size_t size) override {
    while (size != 0) {
      if (chunks_.empty() || chunks_.back().size() == kChunkSize) chunks_.emplace_back().reserve(kChunkSize);
      std::string& chunk = chunks_.back();
      const std::size_t n = std::min(size, kChunkSize - chunk.size());
      chunk.append(data, n);
      data += n;
      size -= n;
      size_ += n;
    }
  }

  std::uint64_t Size() const noexcept { return size_; }

  void CopyTo(ByteSink& out) const {
    for (const std::string& chunk : chunks_) out.Write(chunk.data(), chunk.size());
  }

 private:
  static constexpr std::size_t kChunkSize = std::size_t{1} << 20;
  std::vector<std::string> chunks_;
  std::uint64_t size_ = 0;
};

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
      FileHandle file(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
      if (file.IsOpen()) {
        file_ = std::move(file);
        path_ = std::move(candidate);
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }

  ~TemporaryFile() {
    if (file_.IsOpen()) (void)file_.Close();
    if (!path_.empty() && !committed_) ::unlink(path_.c_str());
  }

  int Fd() const noexcept { return file_.Get(); }
  const std::string& Path() const noexcept { return path_; }
  int Close() noexcept { return file_.Close(); }
  void Commit() noexcept { committed_ = true; }

 private:
  FileHandle file_;
  std::string path_;
  bool committed_ = false;
};

// The file that a save writes: a symbolic link is followed, so the link stays and its target gets
// the content, as when the file is simply opened for writing.
std::string ResolveTarget(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;  // a dangling link: replaced like a missing file
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// Keeps the owner and permissions of the file being replaced, or root saving over a user's file
// would take it from them. Best effort: only root may give a file away (a user can still keep a
// group they belong to), some file systems refuse both, and the content itself is still written
// correctly there. chown comes first because it may clear mode bits.
void KeepOwnerAndPermissions(int fd, const std::string& target, const struct stat& existing) {
  if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
  (void)::fchmod(fd, existing.st_mode & 0777);
  // With an access ACL the group bits are only its mask: the bits alone would give the mask's
  // rights to the owning group and drop the named entries, so the ACL itself is copied too.
  if (acl_t acl = acl_get_file(target.c_str(), ACL_TYPE_ACCESS); acl != nullptr) {
    (void)acl_set_fd(fd, acl);
    acl_free(acl);
  }
}

void SyncFolderOf(const std::string& target) {
  // Makes the rename itself durable. The file is complete either way, so a failure here (a file
  // system that cannot sync folders) does not fail the save.
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const FileHandle handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (handle.IsOpen()) (void)::fsync(handle.Get());
}

// Rewrites an existing file where it stands, as an editor would, for a folder that refuses new
// files. The old content is not touched until the whole new content exists and the file has room
// for it, so the one failure that is likely midway, a full disk, is met before anything is
// overwritten. (A copy-on-write file system may still need fresh room for the blocks it rewrites;
// the reservation cannot promise that.)
void RewriteInPlace(const std::string& target, const std::string& shownPath, const ContentWriter& writeContent,
                    WriteCounter* written) {
  StagedContent staged;
  writeContent(staged);

  FileHandle file;
  // Checked again on the open file: the item at the path may have been replaced since.
  if (FileOperationResult opened = OpenRegularFile(target, O_WRONLY, "save to", shownPath, file); !opened.Ok()) {
    throw SaveFailure(std::move(opened));
  }
  struct stat before {};
  if (::fstat(file.Get(), &before) != 0) Fail("save to", shownPath, errno);
  const auto size = static_cast<off_t>(staged.Size());
  if (size > 0) {
    if (const int error = ::posix_fallocate(file.Get(), 0, size); error != 0) {
      // Some file systems grow the file by what they could allocate before they ran out of room.
      struct stat after {};
      if (::fstat(file.Get(), &after) == 0 && after.st_size != before.st_size)
        (void)::ftruncate(file.Get(), before.st_size);
      Fail("write to", shownPath, error);
    }
  }
  DescriptorSink sink(file.Get(), shownPath, written);
  staged.CopyTo(sink);
  if (::ftruncate(file.Get(), size) != 0) Fail("write to", shownPath, errno);
  if (::fsync(file.Get()) != 0) Fail("write to", shownPath, errno);
  if (const int error = file.Close(); error != 0) Fail("write to", shownPath, error);
}

void Save(const std::string& path, const ContentWriter& writeContent, WriteCounter* written) {
  // An empty path would otherwise put the temporary file in the working folder before failing.
  if (path.empty()) Fail("save to", path, ENOENT);
  const std::string target = ResolveTarget(path);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  // Only a regular file is replaced or rewritten: an open of a named pipe would wait for a reader,
  // a device would swallow or refuse the content, and a rename would put a plain file in its place.
  if (exists && !S_ISREG(existing.st_mode)) {
    throw SaveFailure(NotRegularFileFailure("save to", path, existing.st_mode));
  }
  // Replacing by rename needs only the folder's permission; a file that may not be written must
  // still refuse the save, as it would refuse an open for writing.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) Fail("save to", path, errno);

  TemporaryFile temporary;
  // A replacement starts private and takes the old file's permissions below, so nobody can open it
  // in between with rights the old file did not grant; a new file gets the mode of a plain create.
  if (const int error = temporary.Create(target, exists ? 0600 : 0666); error != 0) {
    // A folder that refuses new files may still hold a file that the user may rewrite.
    if (!exists || (error != EACCES && error != EPERM)) Fail("save to", path, error);
    return RewriteInPlace(target, path, writeContent, written);
  }
  if (exists) KeepOwnerAndPermissions(temporary.Fd(), target, existing);
  DescriptorSink sink(temporary.Fd(), path, written);
  Produce(writeContent, sink);
  if (::fsync(temporary.Fd()) != 0) Fail("write to", path, errno);
  if (const int error = temporary.Close(); error != 0) Fail("write to", path, error);
  if (::rename(temporary.Path().c_str(), target.c_str()) != 0) Fail("save to", path, errno);
  temporary.Commit();
  SyncFolderOf(target);
}

}  // namespace

FileOperationResult SaveFile(const std::string& path, const ContentWriter& writeContent, WriteCounter* written) {
  try {
    Save(path, writeContent, written);
  } catch (const SaveFailure& failure) {
    return failure.Result();
  }
  return {};
}

namespace testing {

void SetBeforeEachWriteForTesting(std::function<void()> hook) { BeforeEachWrite() = std::move(hook); }

}  // namespace testing

}  // namespace zentorra::platform
