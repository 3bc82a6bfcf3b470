#pragma once
// How far the process's work has come, as the wait at the program's end reads it: a save or export
// that is making progress moves the count (it writes, or it compresses or gathers rows before it
// writes); a worker stuck in a call that does not return (a hung mount) moves it not at all.

#include <cstdint>

namespace zentorra::platform {

// The bytes that every thread but the caller has handed to write calls (the kernel's accounting,
// "wchar" of /proc/self/io less /proc/thread-self/io), plus the CPU time of every thread but the
// caller, in steps of 10 ms. The caller is left out, so the thread that waits (and wakes its event
// loop through a descriptor) does not count as work; the steps keep the odd wake-up of an idle
// thread from counting either.
std::uint64_t WorkProgressCount();

}  // namespace zentorra::platform
