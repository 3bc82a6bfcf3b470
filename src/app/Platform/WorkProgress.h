#pragma once
// How far the process's work has come, as the wait at the end reads it: a save or export that is
// making progress moves the count (it writes, or it compresses or gathers rows before it writes);
// a worker stuck in a call that does not return (a hung mount) moves it not at all.

#include <cstdint>

namespace zentorra::app {

// The bytes that the process's threads have handed to write calls (the kernel's accounting,
// /proc/self/io "wchar"), plus the CPU time of every thread but the caller's, in steps of 10 ms.
// The caller's own time is left out, so the thread that waits does not count as work; the steps
// keep the odd wake-up of an idle thread from counting either.
std::uint64_t WorkProgressCount();

}  // namespace zentorra::app
