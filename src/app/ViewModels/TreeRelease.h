#pragma once
// Dropping a replaced snapshot without holding the UI thread.

#include <utility>

#include <QtConcurrent/QtConcurrentRun>

#include "Models/AclNode.h"

namespace zentorra::app {

// Drops this reference on a pool thread. When it is the tree's last one, the pool frees the
// tree: a million nodes take a few hundred milliseconds to free, far longer than a frame.
inline void ReleaseOffUiThread(AclNodePtr tree) {
  if (!tree) return;
  (void)QtConcurrent::run([tree = std::move(tree)]() mutable { tree.reset(); });
}

}  // namespace zentorra::app
