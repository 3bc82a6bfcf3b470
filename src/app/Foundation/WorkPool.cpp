#include "app/Foundation/WorkPool.h"

#include <algorithm>

#include <QThread>

namespace zentorra::app {
namespace {

class NamedWorkPool final : public QThreadPool {
 public:
  NamedWorkPool() {
    setObjectName(QStringLiteral("zentorra-work"));
    // Every command can have one run pending and each run holds one thread at a time, so this
    // many never leaves work queued behind a run stuck on a hung mount. Idle threads expire.
    setMaxThreadCount(std::max(16, QThread::idealThreadCount()));
  }
};

}  // namespace

QThreadPool& WorkPool() {
  static NamedWorkPool pool;
  return pool;
}

}  // namespace zentorra::app
