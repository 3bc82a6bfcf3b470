#pragma once
// Giving memory that the program has freed back to the operating system.

namespace zentorra::platform {

// Hands the heap's free pages back to the system. The C library keeps freed memory for later
// allocations (in one arena per thread that allocated it), so after a million rows or nodes are
// freed the process stays that large, and grows further when the next large list is made on other
// threads. The call walks the free parts of the whole heap, which costs milliseconds on a large
// one: make it off the UI thread, after a large release.
void ReturnFreedMemory() noexcept;

}  // namespace zentorra::platform
