// delayfs: a read-only FUSE file system that shows a real folder, answering every request only
// after a delay, the way a network share a round trip away does. Benchmarks mount it to measure a
// scan of a slow share; tests mount it to scan a share inside a local tree.
//
//   delayfs --source=FOLDER [--delay-us=N] MOUNTPOINT [FUSE options]
//
// Every request sleeps N µs (default 500) before it is served from FOLDER: lookups, attributes,
// listings, attribute reads (the ACLs with them), links, file reads. Nothing is answered from the
// kernel's caches, so each call of the scan pays the delay, as it does on a share without caching.
// The daemon serves requests on as many threads as are waiting, so the delay stands for latency,
// not for a server that does one thing at a time.

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Options {
  unsigned delayUs = 500;
  char* source = nullptr;
};

Options options;

void Delay() {
  timespec left{static_cast<time_t>(options.delayUs / 1000000), static_cast<long>(options.delayUs % 1000000) * 1000};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::string Source(const char* path) { return std::string(options.source) + path; }

int Result(int value) { return value < 0 ? -errno : value; }

void* Init(fuse_conn_info*, fuse_config* config) {
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->use_ino = 1;  // the source's inode numbers, so hard links stay recognisable
  return nullptr;
}

int GetAttributes(const char* path, struct stat* status, fuse_file_info*) {
  Delay();
  return Result(::lstat(Source(path).c_str(), status));
}

int ReadLink(const char* path, char* buffer, std::size_t size) {
  Delay();
  const ssize_t length = ::readlink(Source(path).c_str(), buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

int OpenFolder(const char* path, fuse_file_info* file) {
  Delay();
  DIR* folder = ::opendir(Source(path).c_str());
  if (folder == nullptr) return -errno;
  file->fh = reinterpret_cast<std::uint64_t>(folder);
  return 0;
}

int ReadFolder(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* file, fuse_readdir_flags) {
  Delay();
  DIR* folder = reinterpret_cast<DIR*>(file->fh);
  ::rewinddir(folder);
  errno = 0;
  while (const dirent* entry = ::readdir(folder)) {
    struct stat status {};
    status.st_ino = entry->d_ino;
    status.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &status, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  return -errno;
}

int ReleaseFolder(const char*, fuse_file_info* file) {
  ::closedir(reinterpret_cast<DIR*>(file->fh));
  return 0;
}

int OpenFile(const char* path, fuse_file_info* file) {
  Delay();
  if ((file->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  const int handle = ::open(Source(path).c_str(), file->flags);
  if (handle < 0) return -errno;
  file->fh = static_cast<std::uint64_t>(handle);
  return 0;
}

int ReadFile(const char*, char* buffer, std::size_t size, off_t offset, fuse_file_info* file) {
  Delay();
  return Result(static_cast<int>(::pread(static_cast<int>(file->fh), buffer, size, offset)));
}

int ReleaseFile(const char*, fuse_file_info* file) {
  ::close(static_cast<int>(file->fh));
  return 0;
}

int GetExtendedAttribute(const char* path, const char* name, char* value, std::size_t size) {
  Delay();
  return Result(static_cast<int>(::lgetxattr(Source(path).c_str(), name, value, size)));
}

int ListExtendedAttributes(const char* path, char* list, std::size_t size) {
  Delay();
  return Result(static_cast<int>(::llistxattr(Source(path).c_str(), list, size)));
}

int CheckAccess(const char* path, int mode) {
  Delay();
  return Result(::access(Source(path).c_str(), mode));
}

int GetFileSystemStatus(const char* path, struct statvfs* status) {
  Delay();
  return Result(::statvfs(Source(path).c_str(), status));
}

}  // namespace

int main(int argc, char* argv[]) {
  fuse_args args = FUSE_ARGS_INIT(argc, argv);
  const fuse_opt optionTable[] = {{"--delay-us=%u", offsetof(Options, delayUs), 0},
                                  {"--source=%s", offsetof(Options, source), 0},
                                  FUSE_OPT_END};
  if (fuse_opt_parse(&args, &options, optionTable, nullptr) != 0) return 2;
  if (options.source == nullptr) {
    std::fputs("delayfs: --source=FOLDER is required\n", stderr);
    return 2;
  }
  char* source = ::realpath(options.source, nullptr);
  if (source == nullptr) {
    std::perror(options.source);
    return 2;
  }
  options.source = source;
  // -f: whoever started it can stop it by killing this very process (the test helper does).
  // auto_unmount: the mount goes with the process, however it ends.
  // max_threads: libfuse's default of 10 would make the daemon, not the delay, the limit.
  fuse_opt_add_arg(&args, "-f");
  fuse_opt_add_arg(&args, "-oauto_unmount,fsname=delayfs,subtype=delayfs,max_threads=1024");

  fuse_operations operations{};
  operations.init = Init;
  operations.getattr = GetAttributes;
  operations.readlink = ReadLink;
  operations.opendir = OpenFolder;
  operations.readdir = ReadFolder;
  operations.releasedir = ReleaseFolder;
  operations.open = OpenFile;
  operations.read = ReadFile;
  operations.release = ReleaseFile;
  operations.getxattr = GetExtendedAttribute;
  operations.listxattr = ListExtendedAttributes;
  operations.access = CheckAccess;
  operations.statfs = GetFileSystemStatus;
  const int result = fuse_main(args.argc, args.argv, &operations, nullptr);
  fuse_opt_free_args(&args);
  std::free(source);
  return result;
}
