#pragma once
// Reading a snapshot text, whole on the calling thread or in runs on the pool.

#include <cstddef>

#include "Models/AclNode.h"
#include "Platform/ByteStream.h"

namespace zentorra {

// The size of the runs of node objects that a large text is cut into (SnapshotTextSplitter.h).
inline constexpr std::size_t kSnapshotRunBytes = 128 * 1024;

// What AclJsonContext::Read does, with the run size chosen: 0 reads the whole text on the calling
// thread. Every run size gives the same tree, or the same rejection at the same byte; a tree that
// would outgrow the memory there is (TreeMemoryBudget.h) fails with the nodes read so far, which
// depend on timing when read in runs.
AclNodePtr ReadSnapshotText(ByteSource& text, std::size_t runBytes);

}  // namespace zentorra
