#pragma once
// Test-only control of file saving. Production code never calls it.

#include <functional>

namespace zentorra::platform::testing {

// Runs `hook` on the saving thread before every write to a file that a save makes: a test stalls a
// save there for as long as it likes, or lets it go on write by write. An empty hook removes it.
// Not for use while a save runs.
void SetBeforeEachWriteForTesting(std::function<void()> hook);

}  // namespace zentorra::platform::testing
