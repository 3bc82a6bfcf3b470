#pragma once
// Comparing a source snapshot with a destination snapshot, and finding a node by its path.

#include <cstdint>
#include <stop_token>
#include <string_view>

#include "Engine/TreeScan.h"
#include "Models/AclNode.h"

namespace zentorra {

// Pairs the children of s and d by name level by level (names equal byte for byte first, then the
// rest ordinally and case-insensitively) and writes a status on every node of both trees. `pairCounter` (optional) counts matched pairs, the roots
// included; every multiple of 2,000 is reported. Cancellation throws OperationCanceled.
void CompareDataModels(AclNode& source, AclNode& dest, std::stop_token token,
                       const ProgressReporter& progress, std::int32_t* pairCounter);

void MarkAclNodeAsMissing(AclNode& node) noexcept;
void MarkAclNodeAsExtra(AclNode& node) noexcept;

// The node at a relative path ("\\" or "/" separated), or null.
AclNode* FindDataNodeByPath(AclNode& root, std::string_view relativePath) noexcept;

}  // namespace zentorra
