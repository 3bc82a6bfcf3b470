#pragma once
// Test-only control of the memory figures. Production code never calls these.

#include <cstdint>

namespace zentorra::platform::testing {

// Makes AvailableMemoryBytes answer `bytes`, so that a test can run out of room without using it.
void SetAvailableMemoryForTesting(std::uint64_t bytes);

// Restores the system's own figures.
void ClearAvailableMemoryForTesting();

}  // namespace zentorra::platform::testing
