#pragma once
// How much more memory this process may take before the system refuses it.

#include <cstdint>
#include <optional>

namespace zentorra::platform {

// The bytes this process may still take: the least of what the system has available, what its
// control group still allows and what its address-space limit leaves. A figure the system does not
// give (or that cannot be read) is no bound; with none at all the answer is nullopt. It reads a few
// small system files, so ask once per operation, not per item.
std::optional<std::uint64_t> AvailableMemoryBytes();

}  // namespace zentorra::platform
