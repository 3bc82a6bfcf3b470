#pragma once
// Walking a folder tree into a snapshot, totals, and the child order.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "Models/AclNode.h"
#include "Models/ScanErrorItem.h"

namespace zentorra {

using ProgressReporter = std::function<void(std::int32_t)>;

// Scans the existing folder `rootPath` breadth-first into a totalled, sorted snapshot. Failures of
// single items go to `errors` (when given); cancellation throws OperationCanceled and returns no tree.
// Progress receives every multiple of 5,000 items, from whichever thread reached it. `maxWorkers`
// bounds the threads that read one folder's files; 0 means twice the logical processor count.
AclNodePtr BuildDataTreeFast(const std::string& rootPath, std::stop_token token,
                             const ProgressReporter& progress, ScanErrorBag* errors,
                             int maxWorkers = 0);

// Totals of the subtree and the child order, computed once without recursion.
void CalculateTotals(AclNode& node, std::stop_token token);

// The child order: folders first, then names ordinally and case-insensitively, and names equal
// ignoring case by their bytes (so twins in a case-sensitive folder keep one order in every scan).
struct NodeNameComparer {
  // Negative, zero or positive; the same node gives 0, an absent x -1 and an absent y 1.
  static int Compare(const AclNode* x, const AclNode* y) noexcept;
};

}  // namespace zentorra
