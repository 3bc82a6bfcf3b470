#pragma once
// Comparing a source snapshot with a destination snapshot, and finding a node by its path.

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string_view>

#include "Engine/TreeScan.h"
#include "Models/AclNode.h"

namespace zentorra {

// How finely a comparison is split over oneTBB's workers: a matched pair whose source item has at
// least TaskNodes items below it (by its totals) is walked by a task of its own, and a pair's
// children are visited in runs of at most RunChildren per task. Only the speed depends on it.
struct ComparisonGrain {
  std::int64_t TaskNodes = 2048;
  std::size_t RunChildren = 4096;
};

// Pairs the children of s and d by name level by level (names equal byte for byte first, then the
// rest ordinally and case-insensitively) and writes a status on every node of both trees, the roots
// last. `pairCounter` (optional) counts matched pairs, the roots included; the workers share it,
// and every multiple of 2,000 it reaches is reported once, in increasing order, by one thread at a
// time (from whichever worker; `progress` must be safe to call from any thread). Cancellation is
// tested at every pair and before every source child and throws OperationCanceled once every
// worker has stopped; what was written stays, and the roots keep their former status.
void CompareDataModels(AclNode& source, AclNode& dest, std::stop_token token,
                       const ProgressReporter& progress, std::int32_t* pairCounter,
                       const ComparisonGrain& grain = {});

void MarkAclNodeAsMissing(AclNode& node) noexcept;
void MarkAclNodeAsExtra(AclNode& node) noexcept;

// The node at a relative path ("\\" or "/" separated), or null.
AclNode* FindDataNodeByPath(AclNode& root, std::string_view relativePath) noexcept;

}  // namespace zentorra
