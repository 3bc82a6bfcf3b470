#include "app/Foundation/WorkPool.h"

#include <algorithm>

#include <QThread>

namespace zentorra::app {
namespace {

class NamedWorkPool final : public QThreadPool {
 public:
  NamedWorkPool() {
    setObjectName(QStringLiteral("zentorra-work"));
    // A run holds one thread at a time and a person starts runs one click at a time (however often
    // Open Folder is clicked, the session bus is asked for once), so a few runs stuck on a hung
    // mount still leave threads for the rest. Idle threads expire.
    setMaxThreadCount(std::max(16, QThread::idealThreadCount()));
  }
};

}  // namespace

QThreadPool& WorkPool() {
  // Trap: the pool's destructor, at the very end of the process, joins every thread, and one stuck
  // in a call that does not return would keep the process alive. Whoever ends the process first
  // waits for the pool as long as that is worth it (WorkAtExit.h), else ends it without running
  // destructors.
  static NamedWorkPool pool;
  return pool;
}

}  // namespace zentorra::app
