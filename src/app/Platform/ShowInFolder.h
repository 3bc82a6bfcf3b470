#pragma once
// Showing a file or folder in the desktop's file manager.

#include <string>

#include <qcoro/qcorotask.h>

namespace zentorra::app {

// Asks the session's file manager (org.freedesktop.FileManager1 ShowItems) to show the item
// selected; when no such service answers, opens the folder that holds it. No shell and no command
// line is involved, so any character in the path is harmless. Nothing waits on the UI thread: the
// connection to the bus is made on the pool, once for every call, and the bus's answers are
// awaited, so a session bus that does not answer cannot freeze the window, and however often it is
// asked it holds at most one pool thread. Call it on the UI thread; callers drop failures.
QCoro::Task<> ShowItemInFolderAsync(std::string path);

}  // namespace zentorra::app
