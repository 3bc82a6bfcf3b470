#pragma once
// The differences of a compared snapshot, for the flat difference list and the diff log. Runs on a
// pool thread (the list of a million differences is made there, with nobody listening to the rows)
// and reads the snapshot only through its nodes' atomic status fields, so a comparison may still be
// writing.

#include <atomic>
#include <string>
#include <vector>

#include "Models/AclNode.h"
#include "Models/InternedString.h"
#include "app/ViewModels/FlatDiffItemViewModel.h"

namespace zentorra::app {

// A node whose status is a difference, with the texts that show it. The status is read whole once:
// the comparison may be writing it on another thread.
struct DiffEntry {
  const AclNode* Node = nullptr;
  InternedString StatusIcon;
  InternedString Detail;  // the difference in words, in the UI language
  InternedString Badge;   // the side whose folder holds the item: "Source" or "Dest"
  bool OnSource = false;  // missing in the destination: the item is under the source folder
};

// The differences below `node` (the node included), in pre-order: rules that differ and items
// missing in the destination when `includeMissingAndMismatch`, extra items when `includeExtra`.
// While `foldersOnly` (may be null) is set, files are left out; it is read afresh for every node,
// so the UI thread may change it meanwhile.
std::vector<DiffEntry> FindDiffs(const AclNode& node, bool includeMissingAndMismatch, bool includeExtra,
                                 const std::atomic<bool>* foldersOnly);

// Appends a row for each difference that FindDiffs finds, the folders-only filter applied while
// `applyFolderFilter`.
void CollectDiffsAsFlatList(const AclNode& node, const std::string& sourceRoot, const std::string& destRoot,
                            std::vector<FlatDiffItemViewModelPtr>& list, bool includeMissingAndMismatch,
                            bool includeExtra, bool applyFolderFilter, const std::atomic<bool>& showOnlyDiffFolders);

}  // namespace zentorra::app
