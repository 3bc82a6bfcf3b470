// stallfs: a read-only FUSE file system that answers every request only after a delay, the way a
// network mount behaves when its server stops answering. Tests mount it to prove that no file-system
// call is made where it would freeze the caller (the window's thread above all).
//
//   stallfs [--delay-ms=N] [--stall-on-signal] MOUNTPOINT [FUSE options]
//
// The tree is fixed: the root folder, a folder "dir" and an empty file "dir/file.json.gz". Every
// request that names a path sleeps N ms (default 5000) before its answer, the mount root's own
// attributes included: the kernel mounts without asking the daemon anything, so nothing has to be
// answered at once for the mount to come up. A request whose caller is interrupted by a signal (or
// killed) fails at once with EINTR. With --stall-on-signal every request is answered at once until
// the daemon gets SIGUSR2, like a server that was there when a folder was visited and went away;
// it then writes "stalling" to standard error.

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace {

struct Options {
  unsigned delayMs = 5000;
  int stallOnSignal = 0;
};

Options options;
std::atomic<bool> stalling{true};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

constexpr std::string_view kRoot = "/";
constexpr std::string_view kFolder = "/dir";
constexpr std::string_view kFile = "/dir/file.json.gz";

// Sleeps for the delay; false when the kernel interrupted the request first. It does so when the
// caller gets a signal (libfuse then wakes this thread with one), above all when the caller is
// killed: a killed process must end, as on a network mount that lets a stalled caller go, not wait
// out the stall in the kernel.
bool Stall() {
  if (!stalling.load()) return true;
  timespec left{static_cast<time_t>(options.delayMs / 1000), static_cast<long>(options.delayMs % 1000) * 1000000};
  while (::nanosleep(&left, &left) != 0) {
    if (errno != EINTR || fuse_interrupted()) return false;
  }
  return true;
}

// The signal that wakes a stalled request's thread: it only has to end the sleep.
void WakeUp(int) {}

// Says so on standard error (the helper's log), which the helper waits for: from then on every
// request stalls.
void BeginStalling(int) {
  stalling.store(true);
  constexpr char kStalling[] = "stalling\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kStalling, sizeof kStalling - 1);
}

// Runs `handler` on `signal`; without SA_RESTART, so a sleep it interrupts ends.
void OnSignal(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

void* Init(fuse_conn_info*, fuse_config* config) {
  // Nothing may be answered from the kernel's caches: with any timeout above zero a second stat of
  // the same path, or a lookup that just failed, would return at once and hide a blocking call.
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  // An interrupted request wakes the thread that serves it with SIGUSR1 (see Stall); libfuse
  // installs no handler for it when this is set here, so main() does.
  config->intr = 1;
  return nullptr;
}

int GetAttributes(const char* path, struct stat* status, fuse_file_info*) {
  if (!Stall()) return -EINTR;
  std::memset(status, 0, sizeof *status);
  if (path == kRoot || path == kFolder) {
    status->st_mode = S_IFDIR | 0755;
    status->st_nlink = 2;
  } else if (path == kFile) {
    status->st_mode = S_IFREG | 0444;
    status->st_nlink = 1;
  } else {
    return -ENOENT;
  }
  return 0;
}

int OpenFolder(const char* path, fuse_file_info*) {
  if (!Stall()) return -EINTR;
  return path == kRoot || path == kFolder ? 0 : -ENOTDIR;
}

int ReadFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  if (!Stall()) return -EINTR;
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  if (path == kRoot)
    fill(buffer, "dir", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  else if (path == kFolder)
    fill(buffer, "file.json.gz", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

int OpenFile(const char* path, fuse_file_info* file) {
  if (!Stall()) return -EINTR;
  if (path != kFile) return -ENOENT;
  return (file->flags & O_ACCMODE) == O_RDONLY ? 0 : -EROFS;
}

int ReadFile(const char*, char*, std::size_t, off_t, fuse_file_info*) {
  if (!Stall()) return -EINTR;
  return 0;  // the file is empty
}

int GetExtendedAttribute(const char*, const char*, char*, std::size_t) {
  if (!Stall()) return -EINTR;
  return -ENODATA;
}

int ListExtendedAttributes(const char*, char*, std::size_t) {
  if (!Stall()) return -EINTR;
  return 0;  // none
}

// Without these two, libfuse would answer access() and statfs() at once, and a call of either on the
// mount root (which needs no lookup) would never meet the stall.
int CheckAccess(const char*, int) {
  if (!Stall()) return -EINTR;
  return 0;
}

int GetFileSystemStatus(const char*, struct statvfs* status) {
  if (!Stall()) return -EINTR;
  std::memset(status, 0, sizeof *status);
  status->f_bsize = 4096;
  status->f_namemax = 255;
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  fuse_args args = FUSE_ARGS_INIT(argc, argv);
  const fuse_opt optionTable[] = {{"--delay-ms=%u", offsetof(Options, delayMs), 0},
                                  {"--stall-on-signal", offsetof(Options, stallOnSignal), 1}, FUSE_OPT_END};
  if (fuse_opt_parse(&args, &options, optionTable, nullptr) != 0) return 2;
  if (options.stallOnSignal) {
    stalling.store(false);
    OnSignal(SIGUSR2, BeginStalling);
  }
  // -f: the test helper watches this very process and kills it to unmount; a daemon that forked
  //     away would be out of its reach.
  // auto_unmount: fusermount3 stays behind and unmounts once this process is gone, however it died
  //     (the helper kills it when the test process dies), so no mount outlives its test.
  // fsname, subtype: the mount reads "stallfs" in /proc/mounts, easy to find if one is ever left.
  fuse_opt_add_arg(&args, "-f");
  fuse_opt_add_arg(&args, "-oauto_unmount,fsname=stallfs,subtype=stallfs");

  OnSignal(SIGUSR1, WakeUp);

  fuse_operations operations{};
  operations.init = Init;
  operations.getattr = GetAttributes;
  operations.opendir = OpenFolder;
  operations.readdir = ReadFolder;
  operations.open = OpenFile;
  operations.read = ReadFile;
  operations.getxattr = GetExtendedAttribute;
  operations.listxattr = ListExtendedAttributes;
  operations.access = CheckAccess;
  operations.statfs = GetFileSystemStatus;
  // Multi-threaded (fuse_main's default): each request stalls on its own, so a stat of the root
  // does not also wait behind every request that came before it.
  const int result = fuse_main(args.argc, args.argv, &operations, nullptr);
  fuse_opt_free_args(&args);
  return result;
}
