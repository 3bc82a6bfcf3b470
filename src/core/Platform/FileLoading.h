#pragma once
// Reading a whole file from its start.

#include <functional>
#include <string>

#include "Platform/ByteStream.h"
#include "Platform/FileOperationResult.h"

namespace zentorra::platform {

// Reads what it needs from the source it is given.
using ContentReader = std::function<void(ByteSource& in)>;

// Opens the file at `path` read-only and hands its bytes to `readContent`. Anything but a regular
// file (a folder, a named pipe, a socket, a device) is refused at once, without waiting for a
// pipe's writer. A failure to open or read the file comes back as the result, also when
// `readContent` caught it and threw it again later; anything else `readContent` throws passes
// through unchanged.
FileOperationResult LoadFile(const std::string& path, const ContentReader& readContent);

}  // namespace zentorra::platform
