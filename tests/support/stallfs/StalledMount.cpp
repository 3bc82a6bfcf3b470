#include "StalledMount.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <vector>

namespace zentorra::test {
namespace {

using namespace std::chrono_literals;

// FUSE mounts in well under a second; a mount that takes longer will not come.
constexpr auto kMountTimeout = 5s;
// A killed process is gone within milliseconds; the bound only keeps a test from hanging on one that
// the kernel cannot finish.
constexpr auto kExitTimeout = 5s;

std::string SystemMessage(int error) { return std::strerror(error); }

// The whole text of a /proc file through an open descriptor. Reading it again through the same
// descriptor also re-arms poll() on /proc/self/mountinfo, which reports a change only once per read.
std::string ReadAll(int descriptor) {
  std::string text;
  char buffer[4096];
  ::lseek(descriptor, 0, SEEK_SET);
  for (;;) {
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(count));
  }
}

// mountinfo writes space, tab, newline and backslash in a path as a backslash and three octal digits.
std::string MountTableForm(const std::string& path) {
  std::string escaped;
  for (const char c : path) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
      escaped += octal;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// Whether a mountinfo text lists `path` as a mount point (the fifth field of a line).
bool ListsMountPoint(const std::string& mountTable, const std::filesystem::path& path) {
  const std::string wanted = MountTableForm(path.string());
  std::istringstream lines(mountTable);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string mountPoint;
    for (int field = 0; field < 5; ++field) fields >> mountPoint;
    if (mountPoint == wanted) return true;
  }
  return false;
}

std::string DescribeExit(int status) {
  if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
  return "exited with status " + std::to_string(WEXITSTATUS(status));
}

// What the daemon wrote before it gave up (fusermount3's refusal, a missing device), for the reason.
std::string LogText(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text.empty() ? std::string() : ": " + text;
}

// Runs a program from PATH and waits for it; its output is dropped. posix_spawn, unlike fork and
// exec by hand, is safe in a process with other threads.
void RunQuietly(std::vector<std::string> command) {
  std::vector<char*> arguments;
  for (auto& argument : command) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = -1;
  if (::posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ) == 0)
    ::waitpid(child, nullptr, 0);
  ::posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

bool IsMountPoint(const std::filesystem::path& path) {
  const int mountTable = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (mountTable < 0) return false;
  const bool listed = ListsMountPoint(ReadAll(mountTable), path);
  ::close(mountTable);
  return listed;
}

std::filesystem::path StalledMount::BuiltProgram() {
#ifdef ZENTORRA_STALLFS_PROGRAM
  return ZENTORRA_STALLFS_PROGRAM;
#else
  return {};
#endif
}

std::filesystem::path StalledMount::BuiltMirrorProgram() {
#ifdef ZENTORRA_DELAYFS_PROGRAM
  return ZENTORRA_DELAYFS_PROGRAM;
#else
  return {};
#endif
}

StalledMount::StalledMount(std::chrono::milliseconds delay, Stalls stalls, std::filesystem::path program) {
  std::vector<std::string> options{"--delay-ms=" + std::to_string(delay.count())};
  if (stalls == Stalls::OnCommand) options.emplace_back("--stall-on-signal");
  reason_ = Start(program, std::move(options));
  if (!Available()) Unmount();
}

bool StalledMount::BeginStalling() const {
  if (daemon_ <= 0 || ::kill(daemon_, SIGUSR2) != 0) return false;
  // A signal is handled when the daemon next runs: until its log says so, a request may still be
  // answered at once.
  for (int waited = 0; waited < 5000; ++waited) {
    if (LogText(log_).find("stalling") != std::string::npos) return true;
    ::usleep(1000);
  }
  return false;
}

StalledMount::StalledMount(const std::filesystem::path& source, std::chrono::microseconds delay,
                           const std::filesystem::path& mountPoint, std::filesystem::path program) {
  reason_ = Start(program, {"--delay-us=" + std::to_string(delay.count()), "--source=" + source.string()},
                  mountPoint);
  if (!Available()) Unmount();
}

StalledMount::~StalledMount() { Unmount(); }

std::string StalledMount::Start(const std::filesystem::path& program, std::vector<std::string> options,
                                const std::filesystem::path& mountPoint) {
  if (program.empty())
    return "the FUSE test file systems were not built: libfuse3 (pkg-config fuse3) was missing when the build "
           "was configured";
  name_ = program.filename().string();
  if (::access(program.c_str(), X_OK) != 0) return "cannot run " + program.string() + ": " + SystemMessage(errno);
  if (::access("/dev/fuse", F_OK) != 0)
    return "this machine has no /dev/fuse (the fuse kernel module is not loaded, or a container was started "
           "without the device)";

  std::string pattern = (std::filesystem::temp_directory_path() / "stallfs-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return "cannot create a temporary folder: " + SystemMessage(errno);
  // The mount table lists the path with its links resolved; so must the path we look for there.
  std::error_code error;
  folder_ = std::filesystem::canonical(pattern, error);
  if (error) {
    folder_ = pattern;
    return "cannot resolve " + pattern + ": " + error.message();
  }
  log_ = folder_ / "stallfs.log";
  if (mountPoint.empty()) {
    root_ = folder_ / "mnt";
    if (::mkdir(root_.c_str(), 0755) != 0) return "cannot create " + root_.string() + ": " + SystemMessage(errno);
  } else {
    ownsRoot_ = false;
    root_ = std::filesystem::canonical(mountPoint, error);
    if (error) return "cannot resolve " + mountPoint.string() + ": " + error.message();
  }

  const int log = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log < 0) return "cannot create " + log_.string() + ": " + SystemMessage(errno);
  const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::string programArgument = program.string();
  std::string rootArgument = root_.string();
  std::vector<char*> arguments{programArgument.data()};
  for (std::string& option : options) arguments.push_back(option.data());
  arguments.push_back(rootArgument.data());
  arguments.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    // Only async-signal-safe calls until exec: the test process has other threads.
    // The daemon dies with the thread that started it, so a crashed test leaves no daemon behind.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the parent was gone before the line above took effect
    // Its own output goes to the log, not to the test's: ctest reads the test's output until every
    // writer has closed it, and fusermount3's auto_unmount helper inherits it and outlives the test.
    ::dup2(nothing, 0);
    ::dup2(log, 1);
    ::dup2(log, 2);
    ::execv(arguments[0], arguments.data());
    ::_exit(127);
  }
  const int forkError = errno;
  ::close(log);
  ::close(nothing);
  if (child < 0) return "cannot start " + name_ + ": " + SystemMessage(forkError);
  daemon_ = child;
  // The system call, not glibc 2.36's pidfd_open(): that header lacks extern "C" and does not link from C++.
  daemonHandle_ = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  if (daemonHandle_ < 0) return "cannot watch the " + name_ + " process: " + SystemMessage(errno);
  return WaitUntilMounted();
}

// Waits for either of two events, without polling on a timer: the mount table changed (poll() on
// /proc/self/mountinfo wakes with POLLPRI), or the daemon exited (its pidfd becomes readable).
std::string StalledMount::WaitUntilMounted() {
  const int mountTable = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (mountTable < 0) return "cannot read /proc/self/mountinfo: " + SystemMessage(errno);
  const auto deadline = std::chrono::steady_clock::now() + kMountTimeout;
  std::string reason;
  while (!ListsMountPoint(ReadAll(mountTable), root_)) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) {
      reason = "the " + name_ + " mount did not come up within " + std::to_string(kMountTimeout.count()) + " s" +
               LogText(log_);
      break;
    }
    pollfd events[] = {{mountTable, POLLPRI, 0}, {daemonHandle_, POLLIN, 0}};
    if (::poll(events, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
      reason = "cannot wait for the " + name_ + " mount: " + SystemMessage(errno);
      break;
    }
    if (events[1].revents & POLLIN) {
      int status = 0;
      ::waitpid(daemon_, &status, 0);
      daemon_ = -1;
      reason = name_ + " " + DescribeExit(status) + " before it mounted" + LogText(log_);
      break;
    }
  }
  ::close(mountTable);
  return reason;
}

void StalledMount::Unmount() {
  // The daemon goes first: its death ends every request still waiting (ECONNABORTED, or ENOTCONN for
  // one it had not read yet), so no step after it can stall, whatever another thread does inside.
  StopDaemon();
  if (root_.empty()) return;
  Detach();
  RemoveFolder();
}

void StalledMount::StopDaemon() {
  if (daemon_ > 0) {
    ::kill(daemon_, SIGKILL);
    pollfd exited{daemonHandle_, POLLIN, 0};
    if (daemonHandle_ < 0 ||
        ::poll(&exited, 1, std::chrono::duration_cast<std::chrono::milliseconds>(kExitTimeout).count()) == 1)
      ::waitpid(daemon_, nullptr, 0);
    daemon_ = -1;
  }
  if (daemonHandle_ >= 0) {
    ::close(daemonHandle_);
    daemonHandle_ = -1;
  }
}

void StalledMount::Detach() const {
  if (!IsMountPoint(root_)) return;  // fusermount3's auto_unmount got there first, or it never mounted
  // Detached rather than unmounted: a plain unmount fails while a file inside is still open.
  if (::umount2(root_.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW) == 0 || errno != EPERM) return;
  // Without CAP_SYS_ADMIN: the setuid fusermount3 unmounts what this user mounted.
  RunQuietly({"fusermount3", "-u", "-z", "-q", root_.string()});
}

// rmdir and unlink, never a recursive removal: should the mount still be there, that would walk into it.
void StalledMount::RemoveFolder() {
  ::unlink(log_.c_str());
  if (ownsRoot_) ::rmdir(root_.c_str());
  ::rmdir(folder_.c_str());
}

}  // namespace zentorra::test
