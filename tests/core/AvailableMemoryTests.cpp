/*
 * Checks how much memory the platform layer reports as free room. The table test gives
 * linux_detail::MemoryRoom a fake file reader backed by a map from path to contents, an optional
 * address-space limit and a page size of 4096. It expects the smallest bound that can be read:
 * MemAvailable from /proc/meminfo, each cgroup v2 level's limit minus its usage, a cgroup v1
 * memory limit minus its usage, and the address-space limit minus the pages statm reports. The
 * last test only checks that the machine's real files give a positive answer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "Platform/AvailableMemory.h"
#include "Platform/Linux/MemoryFigures.h"

namespace zentorra::platform {
namespace {

// One mebibyte, 1,048,576 bytes. The shift is done in int, which holds that value, before it is
// widened.
constexpr std::uint64_t kMiB = 1 << 20;

// Builds a /proc/meminfo text around a MemAvailable line given in KiB, with MemFree and other
// lines around it, so the reader must pick the right key; Meminfo(8 * 1024 * 1024) writes
// 8,388,608 kB.
std::string Meminfo(std::uint64_t availableKiB) {
  return "MemTotal:       24682112 kB\nMemFree:         1000000 kB\nMemAvailable:   " +
         std::to_string(availableKiB) + " kB\nBuffers:          100 kB\n";
}

TEST(AvailableMemory, TheLeastOfWhatTheSystemAndTheLimitsLeave) {
  using Files = std::map<std::string, std::string>;
  const std::string meminfo8G = Meminfo(8 * 1024 * 1024);
  // 8 GiB in bytes, the same amount as meminfo8G's 8,388,608 KiB.
  const std::uint64_t all8G = 8192 * kMiB;
  // A cgroup v1 limit that the case "cgroup v1 without a limit" expects to be treated as no bound,
  // so the result stays at all8G.
  const std::string v1NoLimit = "9223372036854771712\n";
  struct Case {
    const char* what;
    Files files;
    std::optional<std::uint64_t> addressSpaceLimit;
    std::optional<std::uint64_t> expected;
  };
  // Worked numbers: a v2 limit of 1 GiB with 256 MiB used leaves 768 MiB. Limits on two levels
  // leave the lesser room, as in min(1024 − 256, 2048 − 1792) = 256 MiB. Usage past the limit
  // gives 0 rather than wrapping. v1 gives 512 − 128 = 384 MiB. A level whose usage is unreadable
  // sets no bound, and a level without the files is passed over on the way up to its ancestor.
  const Case cases[] = {
      {"nothing readable", {}, std::nullopt, std::nullopt},
      {"MemAvailable in KiB", {{"/proc/meminfo", meminfo8G}}, std::nullopt, all8G},
      {"MemAvailable that is no number", {{"/proc/meminfo", "MemAvailable:  lots kB\n"}}, std::nullopt, std::nullopt},
      {"cgroup v2 limit below the system's",
       {{"/proc/meminfo", meminfo8G},
        {"/proc/self/cgroup", "0::/user.slice/app.scope\n"},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.max", "1073741824\n"},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.current", "268435456\n"}},
       std::nullopt,
       768 * kMiB},
      {"cgroup v2 at the namespace root, no limit",
       {{"/proc/meminfo", meminfo8G},
        {"/proc/self/cgroup", "0::/\n"},
        {"/sys/fs/cgroup/memory.max", "max\n"},
        {"/sys/fs/cgroup/memory.current", "268435456\n"}},
       std::nullopt,
       all8G},
      {"cgroup v2 used past its limit",
       {{"/proc/meminfo", meminfo8G},
        {"/proc/self/cgroup", "0::/\n"},
        {"/sys/fs/cgroup/memory.max", "1000\n"},
        {"/sys/fs/cgroup/memory.current", "2000\n"}},
       std::nullopt,
       0},
      {"cgroup v2 limit on an ancestor only, past a level without the files",
       {{"/proc/meminfo", meminfo8G},
        {"/proc/self/cgroup", "0::/user.slice/user-1000.slice/app.scope\n"},
        {"/sys/fs/cgroup/user.slice/user-1000.slice/app.scope/memory.max", "max\n"},
        {"/sys/fs/cgroup/user.slice/user-1000.slice/app.scope/memory.current", "268435456\n"},
        {"/sys/fs/cgroup/user.slice/memory.max", "2147483648\n"},
        {"/sys/fs/cgroup/user.slice/memory.current", "536870912\n"}},
       std::nullopt,
       1536 * kMiB},
      {"cgroup v2 limits on both levels, the ancestor's leaving less",
       {{"/proc/meminfo", meminfo8G},
        {"/proc/self/cgroup", "0::/user.slice/app.scope\n"},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.max", "1073741824\n"},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.current", "268435456\n"},
        {"/sys/fs/cgroup/user.slice/memory.max", "2147483648\n"},
        {"/sys/fs/cgroup/user.slice/memory.current", "1879048192\n"}},
       std::nullopt,
       256 * kMiB},
      {"cgroup v2 limits on both levels, the group's own leaving less",
       {{"/proc/meminfo", meminfo8G},
        {"/proc/self/cgroup", "0::/user.slice/app.scope\n"},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.max", "1073741824\n"},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.current", "268435456\n"},
        {"/sys/fs/cgroup/user.slice/memory.max", "4294967296\n"},
        {"/sys/fs/cgroup/user.slice/memory.current", "536870912\n"}},
       std::nullopt,
       768 * kMiB},
      {"cgroup v2 usage unreadable",
       {{"/proc/meminfo", meminfo8G}, {"/proc/self/cgroup", "0::/\n"}, {"/sys/fs/cgroup/memory.max", "1000\n"}},
       std::nullopt,
       all8G},
      {"cgroup v1, memory among other controllers",
       {{"/proc/meminfo", meminfo8G},
        {"/proc/self/cgroup", "5:devices:/\n4:cpu,memory:/box/7\n0::/\n"},
        {"/sys/fs/cgroup/memory/box/7/memory.limit_in_bytes", "536870912\n"},
        {"/sys/fs/cgroup/memory/box/7/memory.usage_in_bytes", "134217728\n"}},
       std::nullopt,
       384 * kMiB},
      {"cgroup v1 without a limit",
       {{"/proc/meminfo", meminfo8G},
        {"/proc/self/cgroup", "4:memory:/box/7\n"},
        {"/sys/fs/cgroup/memory/box/7/memory.limit_in_bytes", v1NoLimit},
        {"/sys/fs/cgroup/memory/box/7/memory.usage_in_bytes", "134217728\n"}},
       std::nullopt,
       all8G},
      {"a controller whose name only starts with memory",
       {{"/proc/meminfo", meminfo8G},
        {"/proc/self/cgroup", "4:memory_x:/box/7\n"},
        {"/sys/fs/cgroup/memory/box/7/memory.limit_in_bytes", "1000\n"},
        {"/sys/fs/cgroup/memory/box/7/memory.usage_in_bytes", "0\n"}},
       std::nullopt,
       all8G},
      {"address-space limit minus the pages in use",
       {{"/proc/meminfo", meminfo8G}, {"/proc/self/statm", "262144 1000 500 10 0 2000 0\n"}},
       6144 * kMiB,
       5120 * kMiB},
      {"address space alone",
       {{"/proc/self/statm", "262144 1000 500 10 0 2000 0\n"}},
       6144 * kMiB,
       5120 * kMiB},
      {"address space not limited: statm not a bound",
       {{"/proc/meminfo", meminfo8G}, {"/proc/self/statm", "262144 1000 500 10 0 2000 0\n"}},
       std::nullopt,
       all8G},
  };
  for (const Case& c : cases) {
    // Stands in for the file system: a path in the case's map yields its text, and any other path
    // reads as unreadable (nullopt).
    const auto read = [&c](const std::string& path) -> std::optional<std::string> {
      const auto it = c.files.find(path);
      return it == c.files.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    // 4096 is the page size that turns statm's first field into bytes: 262,144 pages × 4096 is 1
    // GiB, so a 6 GiB address-space limit leaves the expected 5,120 MiB.
    EXPECT_EQ(linux_detail::MemoryRoom(read, c.addressSpaceLimit, 4096), c.expected) << c.what;
  }
}

// Runs against the real files of the machine, so it only checks that some positive bound comes
// back; value_or(0) turns a missing answer into a failure.
TEST(AvailableMemory, ThisSystemTellsSomeRoom) {
  // Every Linux has /proc/meminfo, so the real files give a bound.
  EXPECT_GT(AvailableMemoryBytes().value_or(0), 0u);
}

}  // namespace
}  // namespace zentorra::platform
