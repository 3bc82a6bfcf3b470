#include "Platform/AvailableMemory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "Platform/Linux/AvailableMemoryTesting.h"
#include "Platform/Linux/FileHandle.h"
#include "Platform/Linux/MemoryFigures.h"
#include "Platform/Linux/SystemFile.h"

namespace zentorra::platform {
namespace {

using linux_detail::FileHandle;

std::atomic<bool> overrideActive{false};
std::atomic<std::uint64_t> overrideBytes{0};

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Every digit of `text`, and nothing else, as a number that fits 64 bits.
std::optional<std::uint64_t> WholeNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> Times(std::optional<std::uint64_t> value, std::uint64_t factor) {
  if (!value || (factor != 0 && *value > UINT64_MAX / factor)) return std::nullopt;
  return *value * factor;
}

// The value of "MemAvailable:   123456 kB".
std::optional<std::uint64_t> MemAvailable(std::string_view meminfo) {
  constexpr std::string_view kKey = "MemAvailable:";
  for (std::size_t start = 0; start < meminfo.size();) {
    std::size_t end = meminfo.find('\n', start);
    if (end == std::string_view::npos) end = meminfo.size();
    const std::string_view line = meminfo.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with(kKey)) continue;
    const std::string_view value = Trimmed(line.substr(kKey.size()));
    if (!value.ends_with(" kB")) return std::nullopt;
    return Times(WholeNumber(Trimmed(value.substr(0, value.size() - 3))), 1024);
  }
  return std::nullopt;
}

// The path of the process's group in the hierarchy whose controllers include `controller` (cgroup
// v1), or in the unified hierarchy for an empty `controller` (cgroup v2: "0::/path").
std::optional<std::string> CgroupPath(std::string_view selfCgroup, std::string_view controller) {
  for (std::size_t start = 0; start < selfCgroup.size();) {
    std::size_t end = selfCgroup.find('\n', start);
    if (end == std::string_view::npos) end = selfCgroup.size();
    const std::string_view line = selfCgroup.substr(start, end - start);
    start = end + 1;
    const std::size_t firstColon = line.find(':');
    const std::size_t secondColon = line.find(':', firstColon + 1);
    if (firstColon == std::string_view::npos || secondColon == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(firstColon + 1, secondColon - firstColon - 1);
    std::string_view path = line.substr(secondColon + 1);
    bool matches = controller.empty() && controllers.empty() && line.substr(0, firstColon) == "0";
    for (std::size_t from = 0; !controller.empty() && !matches && from <= controllers.size();) {
      std::size_t comma = controllers.find(',', from);
      if (comma == std::string_view::npos) comma = controllers.size();
      matches = controllers.substr(from, comma - from) == controller;
      from = comma + 1;
    }
    if (!matches) continue;
    while (path.ends_with('/')) path.remove_suffix(1);
    return std::string(path);
  }
  return std::nullopt;
}

// The group that holds `group` in the same hierarchy ("/a/b" gives "/a", "/a" gives the root, "").
std::string ParentGroup(std::string_view group) {
  const std::size_t slash = group.rfind('/');
  return std::string(group.substr(0, slash == std::string_view::npos ? 0 : slash));
}

// What a group whose limit and usage are in `folder` still allows.
std::optional<std::uint64_t> CgroupRoom(const linux_detail::SystemFileReader& read, const std::string& folder,
                                        const char* limitFile, const char* usageFile) {
  const std::optional<std::string> limitText = read(folder + "/" + limitFile);
  const std::optional<std::string> usageText = read(folder + "/" + usageFile);
  if (!limitText || !usageText) return std::nullopt;
  // "max" (v2), like any text that is no number, is no bound; v1's "no limit" is a number near
  // 2^63, which bounds nothing either.
  const std::optional<std::uint64_t> limit = WholeNumber(Trimmed(*limitText));
  const std::optional<std::uint64_t> usage = WholeNumber(Trimmed(*usageText));
  if (!limit || !usage) return std::nullopt;
  return *limit > *usage ? *limit - *usage : 0;
}

}  // namespace

namespace linux_detail {

std::optional<std::uint64_t> MemoryRoom(const SystemFileReader& read, std::optional<std::uint64_t> addressSpaceLimit,
                                        std::uint64_t pageSize) {
  std::optional<std::uint64_t> room;
  const auto bound = [&room](std::optional<std::uint64_t> figure) {
    if (figure) room = room ? std::min(*room, *figure) : *figure;
  };
  if (const std::optional<std::string> meminfo = read("/proc/meminfo")) bound(MemAvailable(*meminfo));
  if (const std::optional<std::string> selfCgroup = read("/proc/self/cgroup")) {
    // A v2 limit binds every group below it, and it is often set on an ancestor only (a slice,
    // with the process in a scope below it whose memory.max is "max"): each level up to the root
    // bounds the room.
    if (const std::optional<std::string> path = CgroupPath(*selfCgroup, "")) {
      for (std::string group = *path;; group = ParentGroup(group)) {
        bound(CgroupRoom(read, "/sys/fs/cgroup" + group, "memory.max", "memory.current"));
        if (group.empty()) break;
      }
    }
    if (const std::optional<std::string> path = CgroupPath(*selfCgroup, "memory"))
      bound(CgroupRoom(read, "/sys/fs/cgroup/memory" + *path, "memory.limit_in_bytes", "memory.usage_in_bytes"));
  }
  if (addressSpaceLimit) {
    if (const std::optional<std::string> statm = read("/proc/self/statm")) {
      const std::string_view text = Trimmed(*statm);
      if (const std::optional<std::uint64_t> inUse = Times(WholeNumber(text.substr(0, text.find(' '))), pageSize))
        bound(*addressSpaceLimit > *inUse ? *addressSpaceLimit - *inUse : 0);
    }
  }
  return room;
}

}  // namespace linux_detail

std::optional<std::uint64_t> AvailableMemoryBytes() {
  if (overrideActive.load(std::memory_order_acquire)) return overrideBytes.load(std::memory_order_relaxed);
  std::optional<std::uint64_t> addressSpaceLimit;
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) addressSpaceLimit = limit.rlim_cur;
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  return linux_detail::MemoryRoom(linux_detail::ReadSystemFile, addressSpaceLimit, pageSize > 0 ? static_cast<std::uint64_t>(pageSize) : 4096);
}

namespace testing {

void SetAvailableMemoryForTesting(std::uint64_t bytes) {
  overrideBytes.store(bytes, std::memory_order_relaxed);
  overrideActive.store(true, std::memory_order_release);
}

void ClearAvailableMemoryForTesting() { overrideActive.store(false, std::memory_order_release); }

}  // namespace testing

}  // namespace zentorra::platform
