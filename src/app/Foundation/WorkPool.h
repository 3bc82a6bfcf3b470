#pragma once
// The program's own thread pool for its long work: scans, comparisons, loads, saves, exports, the
// path checks before them, and freeing replaced trees.
//
// Qt's global pool is left to Qt: the painter splits a large image (the header's blurred shadow)
// over that pool and waits for the parts, so long work there would freeze the window.

#include <QThreadPool>

namespace zentorra::app {

// The pool, made on first use. Its threads mostly wait (on the engine's own workers, on a slow or
// stalled file system), so it has more of them than there are processors.
QThreadPool& WorkPool();

}  // namespace zentorra::app
