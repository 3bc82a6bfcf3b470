#include "Platform/Memory.h"

#include <malloc.h>

namespace zentorra::platform {

// glibc's trim releases the free pages inside every arena (madvise), not only the top of the main
// heap, which is where the memory of freed rows lies.
void ReturnFreedMemory() noexcept { malloc_trim(0); }

}  // namespace zentorra::platform
