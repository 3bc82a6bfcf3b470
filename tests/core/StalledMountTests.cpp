// The stalled mount that other tests and the benchmarks rely on: every path inside it answers only
// after its delay, and taking it down never waits for that delay, even while a call is stuck inside.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include "StalledMount.h"
#include "TestSupport.h"

namespace zentorra::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far beyond any delay these tests wait for: only a hang takes this long.
constexpr auto kHang = 10s;

#define SKIP_UNLESS_AVAILABLE(mount) \
  if (!(mount).Available()) GTEST_SKIP() << (mount).UnavailableReason()

struct StatOutcome {
  int error = 0;
  mode_t type = 0;
  Clock::duration took{};
};

StatOutcome TimedStat(const std::filesystem::path& path) {
  const auto start = Clock::now();
  struct stat status {};
  StatOutcome outcome;
  if (::stat(path.c_str(), &status) == 0)
    outcome.type = status.st_mode & S_IFMT;
  else
    outcome.error = errno;
  outcome.took = Clock::now() - start;
  return outcome;
}

// The state letter of a thread of this process from /proc ('R' running, 'S' and 'D' asleep in the kernel).
char ThreadState(pid_t thread) {
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto nameEnd = text.rfind(')');  // the name before it may itself hold ") "
  return nameEnd == std::string::npos || nameEnd + 2 >= text.size() ? '?' : text[nameEnd + 2];
}

// Waits until the thread sleeps in the kernel, which for a thread that only stats a path inside the
// mount means it waits for the daemon's answer. Nothing announces that moment, so this looks.
bool WaitUntilAsleepInKernel(pid_t thread) {
  for (const auto deadline = Clock::now() + kHang; Clock::now() < deadline; std::this_thread::sleep_for(1ms)) {
    const char state = ThreadState(thread);
    if (state == 'S' || state == 'D') return true;
  }
  return false;
}

TEST(StalledMountTests, EveryPathAnswersOnlyAfterTheDelay) {
  constexpr auto kDelay = 200ms;
  StalledMount mount(kDelay);
  SKIP_UNLESS_AVAILABLE(mount);

  const struct {
    std::filesystem::path path;
    int error;
    mode_t type;
  } cases[] = {
      {mount.Root(), 0, S_IFDIR},
      {mount.Folder(), 0, S_IFDIR},
      {mount.File(), 0, S_IFREG},
      {mount.File(), 0, S_IFREG},  // again: the kernel caches no answer
      {mount.Folder() / "absent", ENOENT, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const StatOutcome outcome = TimedStat(c.path);
    EXPECT_EQ(outcome.error, c.error) << std::strerror(outcome.error);
    EXPECT_EQ(outcome.type, c.type);
    EXPECT_GE(outcome.took, kDelay);
    EXPECT_LT(outcome.took, kHang);
  }
}

TEST(StalledMountTests, ListsItsFixedTree) {
  StalledMount mount(0ms);
  SKIP_UNLESS_AVAILABLE(mount);

  EXPECT_THAT(FolderEntries(mount.Root()), testing::ElementsAre("dir"));
  EXPECT_THAT(FolderEntries(mount.Folder()), testing::ElementsAre("file.json.gz"));
}

TEST(StalledMountTests, UnmountEndsAStatStuckInsideAndLeavesNoMount) {
  // Only taking the mount down can end a stat this early.
  StalledMount mount(std::chrono::minutes(1));
  SKIP_UNLESS_AVAILABLE(mount);
  const std::filesystem::path root = mount.Root();
  const std::filesystem::path file = mount.File();

  std::atomic<pid_t> statThread{0};
  auto stuck = std::async(std::launch::async, [&] {
    statThread = ::gettid();
    statThread.notify_one();
    return TimedStat(file);
  });
  statThread.wait(0);
  EXPECT_TRUE(WaitUntilAsleepInKernel(statThread)) << "the stat never reached the mount";

  const auto start = Clock::now();
  mount.Unmount();
  EXPECT_LT(Clock::now() - start, kHang);

  ASSERT_EQ(stuck.wait_for(kHang), std::future_status::ready) << "the stat still waits after the unmount";
  EXPECT_NE(stuck.get().error, 0);
  EXPECT_FALSE(IsMountPoint(root));
  EXPECT_FALSE(std::filesystem::exists(root.parent_path()));
}

TEST(StalledMountTests, ADaemonThatExitsWithoutMountingMakesItUnavailable) {
  if (::access("/dev/fuse", F_OK) != 0) GTEST_SKIP() << "this machine has no /dev/fuse";

  StalledMount mount(0ms, StalledMount::Stalls::FromTheStart, "/bin/false");

  EXPECT_FALSE(mount.Available());
  EXPECT_THAT(mount.UnavailableReason(), testing::HasSubstr("exited with status 1 before it mounted"));
  EXPECT_FALSE(std::filesystem::exists(mount.Root().parent_path()));
}

}  // namespace
}  // namespace zentorra::test
