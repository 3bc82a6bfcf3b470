#pragma once
// The memory room of a process from the texts of the system files that tell it, apart from the
// reading so that every form of those files can be tried without such a system.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zentorra::platform::linux_detail {

// The whole text of a small system file, or nullopt when it cannot be read.
using SystemFileReader = std::function<std::optional<std::string>(const std::string& path)>;

// The least of: MemAvailable of /proc/meminfo; the limit minus the usage of the process's memory
// control group, found through /proc/self/cgroup under /sys/fs/cgroup (cgroup v2: memory.max and
// memory.current of the group and of each of its ancestors up to the root, "max" meaning none;
// cgroup v1: memory.limit_in_bytes and memory.usage_in_bytes of the group); and `addressSpaceLimit`
// (nullopt: unlimited) minus the address space in use (the first figure of /proc/self/statm, in
// pages of `pageSize` bytes). A figure that is missing or unreadable is no bound; nullopt when
// nothing bounds the room.
std::optional<std::uint64_t> MemoryRoom(const SystemFileReader& read, std::optional<std::uint64_t> addressSpaceLimit,
                                        std::uint64_t pageSize);

}  // namespace zentorra::platform::linux_detail
