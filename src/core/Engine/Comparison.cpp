#include "Engine/Comparison.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <tbb/task_group.h>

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

using ChildIndexIgnoringCase =
    std::unordered_map<std::string_view, std::size_t, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual>;

// Pairs each source child with the first destination child whose name has exactly its bytes, unless
// an earlier source child took that one; returns how many source children were left over. An
// open-addressing table of destination indices, kept by the thread from one call to the next,
// stands in for a map: this runs for every folder pair on every worker, and a node-based map
// allocated and freed one node per child.
std::size_t PairEqualNames(const std::vector<std::unique_ptr<AclNode>>& sourceChildren,
                           const std::vector<std::unique_ptr<AclNode>>& destChildren,
                           std::vector<std::size_t>& partners, std::vector<bool>& paired) {
  thread_local std::vector<std::size_t> slots;  // destination index + 1; 0 is an empty slot
  std::size_t capacity = 16;
  while (capacity < 2 * destChildren.size()) capacity *= 2;
  slots.assign(capacity, 0);
  const std::size_t mask = capacity - 1;
  const std::hash<std::string_view> hash;
  // The slot holding `name`, or the empty slot where it would go.
  const auto slotOf = [&](std::string_view name) -> std::size_t& {
    for (std::size_t at = hash(name) & mask;; at = (at + 1) & mask) {
      std::size_t& slot = slots[at];
      if (slot == 0 || destChildren[slot - 1]->Name == name) return slot;
    }
  };
  for (std::size_t i = 0; i < destChildren.size(); ++i) {
    std::size_t& slot = slotOf(destChildren[i]->Name);
    if (slot == 0) slot = i + 1;  // the first child of a name is the one that can pair
  }
  std::size_t leftOver = 0;
  for (std::size_t i = 0; i < sourceChildren.size(); ++i) {
    const std::size_t slot = slotOf(sourceChildren[i]->Name);
    // A name already taken by an earlier source child finds no partner.
    if (slot == 0 || paired[slot - 1]) {
      ++leftOver;
      continue;
    }
    partners[i] = slot - 1;
    paired[slot - 1] = true;
  }
  return leftOver;
}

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

  const std::size_t leftOver = PairEqualNames(sourceChildren, destChildren, partners, paired);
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

// Who pairs with whom among the children of one pair, settled before any child is visited.
struct Pairing {
  std::vector<std::size_t> Partners;  // by source child index: the destination child, or kNoPartner
  std::vector<bool> Paired;           // by destination child index
};

// The comparison of two trees, split over oneTBB's workers by subtrees and by runs of children.
//
// The statuses are the same whoever walks which part: every node belongs to at most one pair, a
// pair's status depends only on its own two rule lists, and the pairing of a pair's children is
// settled before any of them is visited. What a split changes is only the order of the writes, so
// the roots, which must be written last (a cancelled comparison leaves them as they were), are
// written by the caller after every task has ended.
class ParallelComparison {
 public:
  ParallelComparison(std::stop_token token, const ProgressReporter& progress, std::int32_t* pairCounter,
                     const ComparisonGrain& grain)
      : token_(std::move(token)), progress_(progress), grain_(grain) {
    if (pairCounter != nullptr) counter_.emplace(*pairCounter);
  }

  void Run(AclNode& source, AclNode& dest) {
    auto rootPairing = std::make_shared<Pairing>();
    try {
      EnterPair(source, dest, *rootPairing);
      // The roots' frame does not finish itself: their extras and status follow the wait.
      Walk(Frame{&source, &dest, rootPairing, 0, source.Children.size(), false});
    } catch (...) {
      // Tasks still running would outlive what they walk; their own failures add nothing to ours.
      tasks_.cancel();
      try {
        tasks_.wait();
      } catch (...) {
      }
      throw;
    }
    tasks_.wait();
    FinishPair(source, dest, *rootPairing);
  }

 private:
  // A pair whose source children [Next, End) this walker visits. `Finishes` when the walker also
  // writes the pair's extras and own status once its range is done (a frame for a run of children
  // handed to a task does not).
  struct Frame {
    AclNode* Source;
    AclNode* Dest;
    std::shared_ptr<const Pairing> Children;
    std::size_t Next;
    std::size_t End;
    bool Finishes;
  };

  // The first steps of every pair: the cancellation test, the count, the pairing of the children.
  void EnterPair(AclNode& source, AclNode& dest, Pairing& pairing) {
    ThrowIfCancellationRequested(token_);
    CountPair();
    PairChildren(source, dest, pairing.Partners, pairing.Paired);
  }

  // Destination children without a partner are extra, twins that lost their name to an earlier
  // sibling included, so a finished comparison leaves no node without a status; then the pair's
  // own status.
  static void FinishPair(AclNode& source, AclNode& dest, const Pairing& pairing) {
    for (std::size_t i = 0; i < dest.Children.size(); ++i)
      if (!pairing.Paired[i]) MarkAclNodeAsExtra(*dest.Children[i]);
    const NodeStatus& status = PairStatus(source, dest);
    status.ApplyTo(dest);
    status.ApplyTo(source);
  }

  void CountPair() {
    if (!counter_) return;
    const std::int32_t value = counter_->fetch_add(1, std::memory_order_relaxed) + 1;
    if (value % kReportEvery != 0 || !progress_) return;
    // One report at a time and in order: whoever gets here first reports every multiple reached so
    // far, so a thread that counted 2,000 but arrives after the one that counted 4,000 has nothing
    // left to report.
    std::lock_guard lock(reportMutex_);
    for (; nextReport_ <= value; nextReport_ += kReportEvery) progress_(nextReport_);
  }

  // A run of the children of a pair that has been entered, walked by a worker of the task group.
  void SpawnRun(const Frame& frame, std::size_t begin, std::size_t end) {
    Frame run{frame.Source, frame.Dest, frame.Children, begin, end, false};
    tasks_.run([this, run] { Walk(run); });
  }

  // A matched pair and everything below it, walked by a worker of the task group.
  void SpawnPair(AclNode& source, AclNode& dest) {
    tasks_.run([this, &source, &dest] {
      auto pairing = std::make_shared<Pairing>();
      EnterPair(source, dest, *pairing);
      Walk(Frame{&source, &dest, std::move(pairing), 0, source.Children.size(), true});
    });
  }

  bool WorthATask(const AclNode& source) const noexcept {
    // The totals are a hint only (a loaded file may hold any numbers): a wrong one costs speed.
    const std::int64_t below = std::int64_t{source.FileCount} + source.DirectoryCount;
    return below >= grain_.TaskNodes;
  }

  // Walks the pairs below `first` depth first over an explicit stack, so a tree of any depth fits in
  // one task.
  void Walk(Frame first) {
    std::vector<Frame> stack;
    stack.push_back(std::move(first));
    while (!stack.empty()) {
      Frame& frame = stack.back();
      // A long run of children: all but its first slice go to other workers.
      if (frame.End - frame.Next > grain_.RunChildren) {
        for (std::size_t begin = frame.Next + grain_.RunChildren; begin < frame.End; begin += grain_.RunChildren)
          SpawnRun(frame, begin, std::min(frame.End, begin + grain_.RunChildren));
        frame.End = frame.Next + grain_.RunChildren;
      }
      if (frame.Next == frame.End) {
        if (frame.Finishes) FinishPair(*frame.Source, *frame.Dest, *frame.Children);
        stack.pop_back();
        continue;
      }
      const std::size_t index = frame.Next++;
      AclNode& sourceChild = *frame.Source->Children[index];
      ThrowIfCancellationRequested(token_);
      const std::size_t partner = frame.Children->Partners[index];
      if (partner == kNoPartner) {
        MarkAclNodeAsMissing(sourceChild);
        continue;
      }
      AclNode& destChild = *frame.Dest->Children[partner];
      const NodeStatus& status = PairStatus(sourceChild, destChild);
      status.ApplyTo(destChild);
      status.ApplyTo(sourceChild);
      if (sourceChild.Children.empty() && destChild.Children.empty()) {
        // Most pairs are two files: entering and finishing them is only the test and the count,
        // since their status is already written.
        ThrowIfCancellationRequested(token_);
        CountPair();
      } else if (WorthATask(sourceChild)) {
        SpawnPair(sourceChild, destChild);
      } else {
        auto pairing = std::make_shared<Pairing>();
        EnterPair(sourceChild, destChild, *pairing);
        stack.push_back(Frame{&sourceChild, &destChild, std::move(pairing), 0, sourceChild.Children.size(), true});
        // `frame` is not used past the push.
      }
    }
  }

  std::stop_token token_;
  const ProgressReporter& progress_;
  const ComparisonGrain grain_;
  std::optional<std::atomic_ref<std::int32_t>> counter_;  // the caller's counter, shared by the workers
  std::mutex reportMutex_;
  std::int32_t nextReport_ = kReportEvery;  // under reportMutex_
  tbb::task_group tasks_;
};

}  // namespace

void MarkAclNodeAsMissing(AclNode& node) noexcept { MarkSubtree(node, NodeStatus::Missing()); }

void MarkAclNodeAsExtra(AclNode& node) noexcept { MarkSubtree(node, NodeStatus::Extra()); }

void CompareDataModels(AclNode& source, AclNode& dest, std::stop_token token, const ProgressReporter& progress,
                       std::int32_t* pairCounter, const ComparisonGrain& grain) {
  ParallelComparison(std::move(token), progress, pairCounter, grain).Run(source, dest);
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
  if (it == children.end()) return nullptr;
  AclNode* const first = it->get();
  // Exact bytes first: one pass over a long name instead of a case-insensitive one and then this.
  if (first->IsDirectory == isDirectory && first->Name == name) return first;
  if (CompareChildTo(first, isDirectory, name) != 0) return nullptr;
  for (++it; it != children.end() && CompareChildTo(it->get(), isDirectory, name) == 0; ++it)
    if ((*it)->Name == name) return it->get();
  return first;
}

}  // namespace

AclNode* FindDataNodeByPath(AclNode& root, std::string_view relativePath) noexcept {
  if (EqualsOrdinalIgnoreCase(root.RelativePath, relativePath)) return &root;
  if (relativePath == ".") return &root;

  AclNode* current = &root;
  // The next separator of each kind, kept until passed: each is then found once by a fast byte
  // search, where find_first_of tests every byte against both (seconds for a name of a gigabyte).
  std::size_t nextBackslash = relativePath.find('\\');
  std::size_t nextSlash = relativePath.find('/');
  std::size_t pos = 0;
  while (pos < relativePath.size()) {
    if (nextBackslash < pos) nextBackslash = relativePath.find('\\', pos);
    if (nextSlash < pos) nextSlash = relativePath.find('/', pos);
    const std::size_t end = std::min({nextBackslash, nextSlash, relativePath.size()});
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
