#pragma once
// Showing a file or folder in the desktop's file manager.

#include <string>

namespace zentorra::app {

// Asks the session's file manager (org.freedesktop.FileManager1 ShowItems) to show the item
// selected; when no such service answers, opens the folder that holds it. No shell and no command
// line is involved, so any character in the path is harmless. Returns whether either way was
// taken; callers drop failures.
bool ShowItemInFolder(const std::string& path);

}  // namespace zentorra::app
