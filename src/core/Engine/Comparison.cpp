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

constexpr std::size_t kNoPartner = static_cast<std::size_t>(-1);

using ChildIndexByBytes = std::unordered_map<std::string_view, std::size_t>;
using ChildIndexIgnoringCase =
    std::unordered_map<std::string_view, std::size_t, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual>;

// Finds the destination partner of every source child. Names equal byte for byte pair first, so
// twins that a case-sensitive folder can hold (F8 and f8, or two invalid UTF-8 names that both read
// as U+FFFD) pair with their own copies; the children left over then pair ignoring case, so a
// rename that changed only the case is still one pair. In each pass the earliest unpaired
// destination child of a name is taken. Where no twins exist this is the plain case-insensitive
// pairing; the second pass costs nothing unless some child was left over on both sides.
void PairChildren(const AclNode& source, const AclNode& dest, std::vector<std::size_t>& partners,
                  std::vector<bool>& paired) {
  const auto& sourceChildren = source.Children;
  const auto& destChildren = dest.Children;
  partners.assign(sourceChildren.size(), kNoPartner);
  paired.assign(destChildren.size(), false);
  if (sourceChildren.empty() || destChildren.empty()) return;

  std::size_t leftOver = 0;
  {
    ChildIndexByBytes byBytes;
    byBytes.reserve(destChildren.size());
    for (std::size_t i = 0; i < destChildren.size(); ++i) byBytes.try_emplace(destChildren[i]->Name, i);
    for (std::size_t i = 0; i < sourceChildren.size(); ++i) {
      const auto found = byBytes.find(std::string_view(sourceChildren[i]->Name));
      if (found == byBytes.end()) {
        ++leftOver;
        continue;
      }
      partners[i] = found->second;
      paired[found->second] = true;
      byBytes.erase(found);
    }
  }
  const std::size_t destLeftOver =
      destChildren.size() - (sourceChildren.size() - leftOver);  // each pair took one of each side
  if (leftOver == 0 || destLeftOver == 0) return;

  ChildIndexIgnoringCase ignoringCase;
  ignoringCase.reserve(destLeftOver);
  for (std::size_t i = 0; i < destChildren.size(); ++i)
    if (!paired[i]) ignoringCase.try_emplace(destChildren[i]->Name, i);
  for (std::size_t i = 0; i < sourceChildren.size(); ++i) {
    if (partners[i] != kNoPartner) continue;
    const auto found = ignoringCase.find(std::string_view(sourceChildren[i]->Name));
    if (found == ignoringCase.end()) continue;
    partners[i] = found->second;
    paired[found->second] = true;
    ignoringCase.erase(found);
  }
}

// One pair whose children are being paired. The pairing is settled when the frame is made; the
// walk then visits the source children in order, so statuses, counts and reports come in the same
// order whichever pass found a partner.
struct PairFrame {
  AclNode* Source;
  AclNode* Dest;
  std::vector<std::size_t> Partners;  // by source child index: the destination child, or kNoPartner
  std::vector<bool> Paired;           // by destination child index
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
    PairChildren(s, d, frame.Partners, frame.Paired);
  };

  enterPair(source, dest);
  while (!stack.empty()) {
    PairFrame& frame = stack.back();
    if (frame.NextSourceChild < frame.Source->Children.size()) {
      const std::size_t index = frame.NextSourceChild++;
      AclNode& sourceChild = *frame.Source->Children[index];
      ThrowIfCancellationRequested(token);
      const std::size_t partner = frame.Partners[index];
      if (partner == kNoPartner) {
        MarkAclNodeAsMissing(sourceChild);
        continue;
      }
      AclNode& destChild = *frame.Dest->Children[partner];
      const NodeStatus& status = PairStatus(sourceChild, destChild);
      status.ApplyTo(destChild);
      status.ApplyTo(sourceChild);
      enterPair(sourceChild, destChild);  // invalidates `frame`
      continue;
    }

    // Destination children that found no partner are extra, twins that lost their name to an
    // earlier sibling included: a finished comparison leaves no node without a status.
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

// Among children equal to `name` ignoring case (twins of a case-sensitive folder), the one with
// exactly these bytes, when there is one, so the path of f8 finds f8 and not its twin F8.
AclNode* FindChild(AclNode& parent, bool isDirectory, std::string_view name) noexcept {
  const auto& children = parent.Children;
  auto it = std::lower_bound(children.begin(), children.end(), name,
                             [isDirectory](const std::unique_ptr<AclNode>& child, std::string_view key) {
                               return CompareChildTo(child.get(), isDirectory, key) < 0;
                             });
  if (it == children.end() || CompareChildTo(it->get(), isDirectory, name) != 0) return nullptr;
  AclNode* const first = it->get();
  if (first->Name == name) return first;
  for (++it; it != children.end() && CompareChildTo(it->get(), isDirectory, name) == 0; ++it)
    if ((*it)->Name == name) return it->get();
  return first;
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
