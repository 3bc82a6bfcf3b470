#pragma once
// One scanned file or folder; the root node is the snapshot.
//
// Tuned for size: a tree can hold millions of nodes. Apart from the two strings and the child
// array's own storage, a node is about 140 bytes (measured by the bench driver). Nodes are
// non-copyable and non-movable (the status fields are atomic); children are owned through
// unique_ptr so that a node's address is stable for the rows that point at it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Models/AclRule.h"
#include "Models/InternedString.h"

namespace zentorra {

// A status text that the comparison writes on a pool thread while the UI thread may read it:
// every read sees the old or the new value whole. Absent until a comparison (or a loaded file)
// sets it.
class StatusField {
 public:
  StatusField() noexcept = default;
  StatusField(const StatusField&) = delete;
  StatusField& operator=(const StatusField&) = delete;

  InternedString Load() const noexcept {
    return InternedString::FromStored(value_.load(std::memory_order_acquire));
  }
  void Store(InternedString text) noexcept { value_.store(text.Get(), std::memory_order_release); }

 private:
  std::atomic<const std::string*> value_{nullptr};
};

struct AclNode {
  std::string Name;          // never absent; as the file system lists it
  std::string RelativePath;  // never absent; "." for the root, "a\\b" below it
  RuleList Rules = EmptyRuleList();
  std::vector<std::unique_ptr<AclNode>> Children;  // folders first, then by name (after a scan)
  std::int64_t Size = 0;
  std::int32_t FileCount = 0;
  std::int32_t DirectoryCount = 0;
  bool IsDirectory = false;
  StatusField StatusIcon;
  StatusField StatusColor;

  AclNode() = default;
  AclNode(const AclNode&) = delete;
  AclNode& operator=(const AclNode&) = delete;
  // Frees the subtree without recursion, so a tree of any depth can be destroyed.
  ~AclNode();
};

// The snapshot root is shared by everything that reads the tree, so no operation frees a tree
// that another still reads.
using AclNodePtr = std::shared_ptr<AclNode>;

}  // namespace zentorra
