#pragma once
// Helpers every kind of core test may need: a temporary folder, and running code in a forked child
// process, as the unprivileged user nobody when the test must meet a refusal (root is never denied
// anything).

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zentorra::test {

// A fresh folder under the system's temporary folder, removed with everything in it. Everyone may
// search it (0755), so that a child running as nobody can reach what a test places inside.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zentorra-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot create a temporary folder: " + std::string(std::strerror(errno)));
    path_ = pattern;
    if (::chmod(path_.c_str(), 0755) != 0) {
      const int error = errno;
      ::rmdir(path_.c_str());
      throw std::runtime_error("cannot open up " + path_ + ": " + std::strerror(error));
    }
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // The path of `name` (which may hold separators) inside the folder.
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// The names of the entries of a folder, sorted.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A small tmpfs mounted over a fresh temporary folder, for a disk that fills up; unmounted at the
// end. `options` are tmpfs mount options ("size=64k"). Mounting needs root: test Mounted() first.
class SmallTmpfs {
 public:
  explicit SmallTmpfs(const char* options)
      : mounted_(::mount("tmpfs", folder_.Path().c_str(), "tmpfs", 0, options) == 0) {}
  ~SmallTmpfs() {
    if (mounted_) ::umount2(folder_.Path().c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool Mounted() const noexcept { return mounted_; }
  const std::string& Path() const { return folder_.Path(); }
  std::string operator/(std::string_view name) const { return folder_ / name; }

 private:
  TempFolder folder_;  // made before the mount and removed after the unmount
  bool mounted_;
};

// Exit codes a child gets from the helpers below rather than from its body; a body keeps to
// smaller ones.
inline constexpr int kChildLost = -1;        // no child could be started, or a signal ended it
inline constexpr int kChildNotNobody = 125;  // could not drop to nobody (the reason is in the output)
inline constexpr int kChildThrew = 126;      // the body threw (the message is in the output)
inline constexpr int kChildOutputLost = 127;  // the output could not be handed to the parent

// How a child ended: its exit code and the text it handed back.
struct ChildResult {
  int Code = kChildLost;
  std::string Output;
};

// Runs `body` in a forked child and waits for it. The body returns the child's exit code and may
// leave text in its argument for the parent. The child must not use test assertions (they would
// report in the child, not in the test), and it holds only the forking thread: code that relies on
// a thread pool must be told to use one worker.
inline ChildResult RunInChild(const std::function<int(std::string& output)>& body) {
  ChildResult result;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    result.Output = "cannot open a pipe: " + std::string(std::strerror(errno));
    return result;
  }
  // Unflushed output would otherwise be written twice, once by each process.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    std::string output;
    int code = 0;
    // An exception must not leave the body: the child would go on running the other tests.
    try {
      code = body(output);
    } catch (const std::exception& e) {
      output += e.what();
      code = kChildThrew;
    } catch (...) {
      output += "an exception that is no std::exception";
      code = kChildThrew;
    }
    for (std::size_t done = 0; done < output.size();) {
      const ssize_t written = ::write(ends[1], output.data() + done, output.size() - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) ::_exit(kChildOutputLost);
      done += static_cast<std::size_t>(written);
    }
    ::_exit(code);
  }
  ::close(ends[1]);
  if (child < 0) {
    result.Output = "cannot fork: " + std::string(std::strerror(errno));
    ::close(ends[0]);
    return result;
  }
  // Read before waiting: a child with more to say than the pipe holds would wait for us forever.
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.Output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ends[0]);
  int status = 0;
  pid_t waited;
  while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited == child && WIFEXITED(status)) result.Code = WEXITSTATUS(status);
  return result;
}

// Makes this process the unprivileged user nobody: uid and gid 65534, no supplementary groups.
inline bool DropToNobody() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

// RunInChild, with the child dropped to nobody before `body` runs.
inline ChildResult RunAsNobody(const std::function<int(std::string& output)>& body) {
  return RunInChild([&](std::string& output) {
    if (!DropToNobody()) {
      output = "cannot become nobody: " + std::string(std::strerror(errno));
      return kChildNotNobody;
    }
    return body(output);
  });
}

}  // namespace zentorra::test
