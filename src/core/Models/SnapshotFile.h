#pragma once
// Saving a snapshot to a file and loading one back: the gzip-compressed JSON of AclJsonContext.

#include <string>

#include "Models/AclNode.h"
#include "Models/SnapshotFileError.h"
#include "Platform/FileSaving.h"

namespace zentorra {

// Writes the snapshot under `root` to the file at `path`, creating or replacing it, so that a
// failed save leaves the former file as it was (platform::SaveFile: a new file renamed over the
// target once complete, or an in-place rewrite that starts only once the whole compressed
// snapshot exists and has room in the file). A replaced file keeps its owner, permission bits and
// access ACL; a symbolic link at `path` is followed, not replaced.
//
// Throws SnapshotFileError (the system's message, or the nesting limit). The tree must not change
// while it is written. `written` (optional) counts the bytes handed to the file as they go.
void SaveSnapshot(const AclNode& root, const std::string& path, platform::WriteCounter* written = nullptr);

// Reads the snapshot file at `path` (opened read-only): the root node, or null when the file holds
// the text null. Throws SnapshotFileError on any failure: the system's message, why the gzip data
// or the text were rejected, with the byte offset, that the file ends inside its compressed data
// when the text read up to there is rejected, or that the tree would need more memory than the
// process can take (TreeMemoryBudget.h).
AclNodePtr LoadSnapshot(const std::string& path);

}  // namespace zentorra
