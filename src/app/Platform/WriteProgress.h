#pragma once
// How far the process's writing has come: the bytes it has handed to write calls so far, all its
// threads together. A save or export that is making progress moves it; a worker stuck in a call
// that does not return does not.

#include <cstdint>

namespace zentorra::app {

// The count from the kernel's accounting (/proc/self/io, "wchar"); 0 where it cannot be read, which
// reads as no progress at all.
std::uint64_t BytesWrittenSoFar();

}  // namespace zentorra::app
