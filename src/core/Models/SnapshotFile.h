#pragma once
// Saving a snapshot to a file and loading one back: the gzip-compressed JSON of AclJsonContext.

#include <string>

#include "Models/AclNode.h"
#include "Models/SnapshotFileError.h"

namespace zentorra {

// Writes the snapshot under `root` to the file at `path`, creating or replacing it.
//
// The text goes to a new file beside the target, which replaces the target only once the whole
// snapshot is written and flushed to disk, so a failed save leaves the former file as it was and
// no temporary file behind. A replaced file keeps its permission bits; a symbolic link at `path`
// is followed, not replaced. Only when the folder refuses new files but the existing file may be
// written is the file rewritten in place (after the nesting limit has been checked, so that a
// snapshot that cannot be written never touches it).
//
// Throws SnapshotFileError (the system's message, or the nesting limit). The tree must not change
// while it is written.
void SaveSnapshot(const AclNode& root, const std::string& path);

// Reads the snapshot file at `path` (opened read-only): the root node, or null when the file holds
// the text null. Throws SnapshotFileError on any failure: the system's message, or why the gzip
// data or the text were rejected, with the byte offset.
AclNodePtr LoadSnapshot(const std::string& path);

}  // namespace zentorra
