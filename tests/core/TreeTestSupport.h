#pragma once
// Walking a snapshot tree in tests.

#include <functional>
#include <vector>

#include "Models/AclNode.h"

namespace zentorra::test {

// Visits every node depth first, parents before children, each folder's children in their order.
inline void ForEachNode(AclNode& root, const std::function<void(AclNode&)>& visit) {
  std::vector<AclNode*> pending{&root};
  while (!pending.empty()) {
    AclNode* node = pending.back();
    pending.pop_back();
    visit(*node);
    for (auto child = node->Children.rbegin(); child != node->Children.rend(); ++child) pending.push_back(child->get());
  }
}

}  // namespace zentorra::test
