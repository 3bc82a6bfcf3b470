#pragma once
// Walking a folder tree into a snapshot, totals, and the child order.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "Engine/ProgressReporter.h"
#include "Engine/RuleCaches.h"
#include "Engine/ScanReaders.h"
#include "Models/AclNode.h"
#include "Models/ScanErrorItem.h"

namespace zentorra {

// Scans the existing folder `rootPath` into a totalled, sorted snapshot. Failures of single items
// go to `errors` (when given); cancellation throws OperationCanceled and returns no tree. Progress
// receives every multiple of 5,000 items, from whichever thread reached it. Rule texts are pooled
// and SIDs named through `caches`, which belongs to the calling operation: give each operation a
// fresh set (that is what emptying the caches at its start means), and never share one set
// between operations that overlap. `maxWorkers` fixes how many reads the scan keeps in flight (one
// per thread); 0, the default, lets the scan find how many the file system rewards: twice the
// processors on a local disk, up to a few hundred on a slow share (see ScanReaders). `concurrency`,
// when given, receives what the scan settled on.
AclNodePtr BuildDataTreeFast(const std::string& rootPath, std::stop_token token,
                             const ProgressReporter& progress, ScanErrorBag* errors, RuleCaches& caches,
                             int maxWorkers = 0, ScanConcurrency* concurrency = nullptr);

// The same with a fresh cache set of its own, which lives as long as the call.
AclNodePtr BuildDataTreeFast(const std::string& rootPath, std::stop_token token,
                             const ProgressReporter& progress, ScanErrorBag* errors,
                             int maxWorkers = 0, ScanConcurrency* concurrency = nullptr);

// Totals of the subtree and the child order, computed once without recursion.
void CalculateTotals(AclNode& node, std::stop_token token);

// The child order: folders first, then names ordinally and case-insensitively, and names equal
// ignoring case by their bytes (so twins in a case-sensitive folder keep one order in every scan).
struct NodeNameComparer {
  // Negative, zero or positive; the same node gives 0, an absent x -1 and an absent y 1.
  static int Compare(const AclNode* x, const AclNode* y) noexcept;
};

}  // namespace zentorra
