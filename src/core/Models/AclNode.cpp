#include "Models/AclNode.h"

#include <utility>

namespace zentorra {

AclNode::~AclNode() {
  if (Children.empty()) return;
  // Detach every descendant into one flat list first; each node then dies with no children left,
  // so no destructor call ever nests.
  std::vector<std::unique_ptr<AclNode>> pending = std::move(Children);
  Children.clear();
  while (!pending.empty()) {
    std::unique_ptr<AclNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->Children) pending.push_back(std::move(child));
    node->Children.clear();
  }
}

}  // namespace zentorra
