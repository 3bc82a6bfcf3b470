#pragma once
// Writing a whole file so that a failure never destroys the file it replaces.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "Platform/ByteStream.h"
#include "Platform/FileOperationResult.h"

namespace zentorra::platform {

// Writes whatever `writeContent` hands to its sink.
using ContentWriter = std::function<void(ByteSink& out)>;

// The bytes a save has handed to its file so far; another thread may read it while the save runs,
// to tell a save that moves on from one that waits on a file system that no longer answers.
using WriteCounter = std::atomic<std::uint64_t>;

// Creates or replaces the file at `path` with the bytes that `writeContent` writes (it is called
// once). A symbolic link at `path` is followed and stays; a file the user may not write is refused,
// as an open for writing would refuse it, and so is anything but a regular file (a folder, a named
// pipe, a socket, a device), at once and before anything is written.
//
// The bytes go to a new file beside the target, which is flushed to the disk and renamed over the
// target only when complete; a replaced file keeps its owner (as far as the user may give it), its
// permission bits and its access ACL. When the folder refuses new files but the file itself may be
// written, the file is rewritten in place instead, and only once the whole new content exists
// and its space in the file has been reserved, so a failure never leaves it shortened or mixed.
//
// Failures of the system come back as the result, and the file is as it was before (except for
// the rare failure in the middle of an in-place rewrite, after the space was reserved). Anything
// `writeContent` throws passes through unchanged, after the same clean-up.
//
// `written` (optional) counts the bytes as each write to the file returns.
FileOperationResult SaveFile(const std::string& path, const ContentWriter& writeContent,
                             WriteCounter* written = nullptr);

}  // namespace zentorra::platform
