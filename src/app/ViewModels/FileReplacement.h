#pragma once
// Writing a whole file so that a failure never destroys the file it replaces.

#include <functional>
#include <string>

#include "Models/ByteStream.h"

namespace zentorra::app {

using ContentWriter = std::function<void(ByteSink& out)>;

// Creates or replaces the file at `path` with what `writeContent` writes into its sink. The bytes
// go to a new file beside the target, which is flushed to the disk and renamed over the target only
// when complete; a failure removes it and leaves the target as it was. A symbolic link at `path` is
// followed and stays; a replaced file keeps its permission bits; a device or pipe is written where
// it stands. Throws std::runtime_error with the
// system's message and the path; anything `writeContent` throws passes through after the clean-up.
void ReplaceFileWith(const std::string& path, const ContentWriter& writeContent);

}  // namespace zentorra::app
