#pragma once
// The rows of the flat difference list, made from a compared snapshot. Runs on a pool thread (the
// list of a million differences is made there, with nobody listening to the rows) and reads the
// snapshot only through its nodes' atomic status fields, so a comparison may still be writing.

#include <atomic>
#include <string>
#include <vector>

#include "Models/AclNode.h"
#include "app/ViewModels/FlatDiffItemViewModel.h"

namespace zentorra::app {

// Appends a row for each difference below `node` (the node included), in pre-order: rules that
// differ and items missing in the destination when `includeMissingAndMismatch`, extra items when
// `includeExtra`. `showOnlyDiffFolders` is read afresh for every node while `applyFolderFilter` is
// set, so the UI thread may change it meanwhile.
void CollectDiffsAsFlatList(const AclNode& node, const std::string& sourceRoot, const std::string& destRoot,
                            std::vector<FlatDiffItemViewModelPtr>& list, bool includeMissingAndMismatch,
                            bool includeExtra, bool applyFolderFilter, const std::atomic<bool>& showOnlyDiffFolders);

}  // namespace zentorra::app
