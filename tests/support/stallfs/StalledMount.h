#pragma once
// A stalled mount for tests and benchmarks: stallfs (StallFs.cpp) mounted on a fresh temporary folder,
// answering every request only after a delay, like a network mount whose server stopped answering;
// or delayfs (DelayFs.cpp) showing a real folder with a short delay on every request, like a share a
// round trip away.
// No Qt and no test framework, so core tests, app tests and benchmarks can all use it.
//
//   zentorra::test::StalledMount mount(std::chrono::seconds(5));
//   if (!mount.Available()) GTEST_SKIP() << mount.UnavailableReason();
//   ... hand mount.Folder() or mount.File() to the code under test ...
//
// The mount is gone when the object is: the daemon is killed first, which ends every request still
// waiting in it with an error at once (a stat blocked on another thread returns), then the mount is
// detached. Neither step waits for the delay.
//
// Trap: the daemon is killed when the thread that created the object ends (so a crashed test leaves no
// daemon and, through fusermount3's auto_unmount, no mount). Create it on a thread that outlives it.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace zentorra::test {

// Whether `path` (absolute, without symbolic links) is a mount point in this process's mount table.
bool IsMountPoint(const std::filesystem::path& path);

class StalledMount {
 public:
  // The stallfs program of this build, or an empty path where libfuse3 was missing and it was not built.
  static std::filesystem::path BuiltProgram();

  // When stallfs begins to stall: at once, or only after BeginStalling (it answers at once until then).
  enum class Stalls { FromTheStart, OnCommand };

  // Mounts `program` (stallfs) with the given delay and waits, at most a few seconds, until the mount is
  // up. Never throws for a machine that cannot mount: it reports itself unavailable instead.
  explicit StalledMount(std::chrono::milliseconds delay, Stalls stalls = Stalls::FromTheStart,
                        std::filesystem::path program = BuiltProgram());

  // Makes a mount made with Stalls::OnCommand stall from now on, like a server that went away, and
  // waits (a few seconds at most) until the daemon says it does; returns whether it said so.
  bool BeginStalling() const;

  // The delayfs program of this build, or an empty path where it was not built.
  static std::filesystem::path BuiltMirrorProgram();

  // Mounts delayfs showing `source` (an existing folder) with `delay` before every answer, on
  // `mountPoint` (an existing empty folder, left in place afterwards) or else on a fresh temporary
  // one; Root() is then that folder's mirror, and Folder() and File() mean nothing.
  StalledMount(const std::filesystem::path& source, std::chrono::microseconds delay,
               const std::filesystem::path& mountPoint = {}, std::filesystem::path program = BuiltMirrorProgram());
  ~StalledMount();
  StalledMount(const StalledMount&) = delete;
  StalledMount& operator=(const StalledMount&) = delete;

  bool Available() const { return reason_.empty(); }
  // Why the mount is unavailable (no /dev/fuse, mounting refused, stallfs not built, the mount did not
  // come up in time), with the daemon's own message where it gave one; empty when it is available.
  const std::string& UnavailableReason() const { return reason_; }

  // The mount root, the folder inside it and the empty file inside that: each is a stalled path.
  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Folder() const { return root_ / "dir"; }
  std::filesystem::path File() const { return root_ / "dir" / "file.json.gz"; }

  // Kills the daemon, detaches the mount and removes the temporary folder; the destructor does the same.
  // Safe to call more than once.
  void Unmount();

 private:
  std::string Start(const std::filesystem::path& program, std::vector<std::string> options,
                    const std::filesystem::path& mountPoint = {});
  std::string WaitUntilMounted();
  void StopDaemon();
  void Detach() const;
  void RemoveFolder();

  std::filesystem::path folder_;  // the temporary folder: the mount point and the daemon's log
  std::filesystem::path root_;    // folder_/mnt, or the mount point the caller gave
  bool ownsRoot_ = true;          // root_ is folder_/mnt, removed with the folder
  std::string name_;              // the program's name, for the reason
  std::filesystem::path log_;     // folder_/stallfs.log: the daemon's messages, read when it fails
  pid_t daemon_ = -1;
  int daemonHandle_ = -1;  // pidfd: readable once the daemon has exited, so waiting needs no polling
  std::string reason_;
};

}  // namespace zentorra::test
