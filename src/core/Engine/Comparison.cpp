#include "Engine/Comparison.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Engine/AclRules.h"
#include "Engine/OperationCanceled.h"
#include "Helpers/OrdinalIgnoreCase.h"
#include "Models/NodeStatus.h"

namespace zentorra {
namespace {

constexpr std::int32_t kReportEvery = 2000;

const NodeStatus& PairStatus(const AclNode& source, const AclNode& dest) noexcept {
  return AreRulesEqual(source.Rules, dest.Rules) ? NodeStatus::Match() : NodeStatus::Mismatch();
}

// Writes `status` on the node and every node below it, parents before children, in child order.
void MarkSubtree(AclNode& node, const NodeStatus& status) noexcept {
  status.ApplyTo(node);
  if (node.Children.empty()) return;
  struct Frame {
    AclNode* Node;
    std::size_t NextChild;
  };
  // One frame per level, not per node, so even a very deep subtree needs little memory here.
  std::vector<Frame> stack;
  stack.push_back(Frame{&node, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.NextChild == top.Node->Children.size()) {
      stack.pop_back();
      continue;
    }
    AclNode& child = *top.Node->Children[top.NextChild++];
    status.ApplyTo(child);
    if (!child.Children.empty()) stack.push_back(Frame{&child, 0});
  }
}

using ChildIndexByName =
    std::unordered_map<std::string_view, std::size_t, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual>;

// One pair whose children are being paired. The views in the map point into the destination
// children's names, which do not move while the comparison runs.
struct PairFrame {
  AclNode* Source;
  AclNode* Dest;
  ChildIndexByName DestChildren;  // not yet paired; the first child of a name wins
  std::vector<bool> Paired;       // by destination child index
  std::size_t NextSourceChild = 0;
};

}  // namespace

void MarkAclNodeAsMissing(AclNode& node) noexcept { MarkSubtree(node, NodeStatus::Missing()); }

void MarkAclNodeAsExtra(AclNode& node) noexcept { MarkSubtree(node, NodeStatus::Extra()); }

// The walk is the recursive pairing turned into a loop over an explicit stack, so that a tree of any
// depth fits: a frame is pushed where the recursion would call itself, and its last step runs when
// its source children are done. Status writes, counting and reports happen in the recursive order.
void CompareDataModels(AclNode& source, AclNode& dest, std::stop_token token, const ProgressReporter& progress,
                       std::int32_t* pairCounter) {
  std::vector<PairFrame> stack;

  const auto enterPair = [&](AclNode& s, AclNode& d) {
    ThrowIfCancellationRequested(token);
    if (pairCounter != nullptr) {
      ++*pairCounter;
      if (*pairCounter % kReportEvery == 0 && progress) progress(*pairCounter);
    }
    PairFrame& frame = stack.emplace_back();
    frame.Source = &s;
    frame.Dest = &d;
    frame.Paired.assign(d.Children.size(), false);
    // Without source children nothing is looked up: every destination child is extra.
    if (s.Children.empty()) return;
    frame.DestChildren.reserve(d.Children.size());
    for (std::size_t i = 0; i < d.Children.size(); ++i) frame.DestChildren.try_emplace(d.Children[i]->Name, i);
  };

  enterPair(source, dest);
  while (!stack.empty()) {
    PairFrame& frame = stack.back();
    if (frame.NextSourceChild < frame.Source->Children.size()) {
      AclNode& sourceChild = *frame.Source->Children[frame.NextSourceChild++];
      ThrowIfCancellationRequested(token);
      const auto found = frame.DestChildren.find(std::string_view(sourceChild.Name));
      if (found == frame.DestChildren.end()) {
        MarkAclNodeAsMissing(sourceChild);
        continue;
      }
      AclNode& destChild = *frame.Dest->Children[found->second];
      frame.Paired[found->second] = true;
      // Removing the name before the pair's own walk instead of after it changes nothing: that
      // walk never reads its parent's map.
      frame.DestChildren.erase(found);
      const NodeStatus& status = PairStatus(sourceChild, destChild);
      status.ApplyTo(destChild);
      status.ApplyTo(sourceChild);
      enterPair(sourceChild, destChild);  // invalidates `frame`
      continue;
    }

    // Destination children that found no partner are extra, and so are those that lost their name
    // to an earlier sibling of the same name: a finished comparison leaves no node without a status.
    for (std::size_t i = 0; i < frame.Dest->Children.size(); ++i)
      if (!frame.Paired[i]) MarkAclNodeAsExtra(*frame.Dest->Children[i]);
    const NodeStatus& status = PairStatus(*frame.Source, *frame.Dest);
    status.ApplyTo(*frame.Dest);
    status.ApplyTo(*frame.Source);
    stack.pop_back();
  }
}

namespace {

// Orders a child against a folder-or-file and name the way NodeNameComparer orders two children.
int CompareChildTo(const AclNode* child, bool isDirectory, std::string_view name) noexcept {
  if (child == nullptr) return -1;
  if (child->IsDirectory != isDirectory) return child->IsDirectory ? -1 : 1;
  return CompareOrdinalIgnoreCase(child->Name, name);
}

AclNode* FindChild(AclNode& parent, bool isDirectory, std::string_view name) noexcept {
  const auto& children = parent.Children;
  const auto it = std::lower_bound(children.begin(), children.end(), name,
                                   [isDirectory](const std::unique_ptr<AclNode>& child, std::string_view key) {
                                     return CompareChildTo(child.get(), isDirectory, key) < 0;
                                   });
  if (it == children.end() || CompareChildTo(it->get(), isDirectory, name) != 0) return nullptr;
  return it->get();
}

}  // namespace

AclNode* FindDataNodeByPath(AclNode& root, std::string_view relativePath) noexcept {
  if (EqualsOrdinalIgnoreCase(root.RelativePath, relativePath)) return &root;
  if (relativePath == ".") return &root;

  AclNode* current = &root;
  std::size_t pos = 0;
  while (pos < relativePath.size()) {
    std::size_t end = relativePath.find_first_of("\\/", pos);
    if (end == std::string_view::npos) end = relativePath.size();
    const std::string_view part = relativePath.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (current->Children.empty()) return nullptr;
    AclNode* found = FindChild(*current, true, part);
    if (found == nullptr) found = FindChild(*current, false, part);
    if (found == nullptr) return nullptr;
    current = found;
  }
  return current;
}

}  // namespace zentorra
