// oneTBB first: its headers use "emit" as a name, which Qt's headers define as a macro.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "app/ViewModels/FlatDiffCollection.h"

#include "Models/NodeStatus.h"
#include "Resources/AppStrings.h"
#include "app/ViewModels/AbsolutePath.h"

namespace zentorra::app {
namespace {

enum class DiffKind { None, RightsDiffer, Missing, Extra };

// Compares interned icon handles, so a node whose icon is none of the three, an empty one
// included, is None and is never listed.
DiffKind Classify(InternedString icon) noexcept {
  if (icon == NodeStatus::Mismatch().Icon) return DiffKind::RightsDiffer;
  if (icon == NodeStatus::Missing().Icon) return DiffKind::Missing;
  if (icon == NodeStatus::Extra().Icon) return DiffKind::Extra;
  return DiffKind::None;
}

}  // namespace

std::vector<DiffEntry> FindDiffs(const AclNode& node, bool includeMissingAndMismatch, bool includeExtra,
                                 const std::atomic<bool>* foldersOnly) {
  // The texts every difference of one kind shares, interned once per walk instead of once per node.
  const InternedString badgeSource = InternedString::Intern(AppStrings::BadgeSource());
  const InternedString badgeDest = InternedString::Intern(AppStrings::BadgeDest());
  const InternedString rightsMismatch = InternedString::Intern(AppStrings::DiffRightsMismatch());
  const InternedString missing = InternedString::Intern(AppStrings::DiffMissing());
  const InternedString extra = InternedString::Intern(AppStrings::DiffExtra());

  // A cheap walk over pointers, without recursion since a snapshot may be deeper than the stack allows.
  std::vector<DiffEntry> diffs;
  // Children are pushed in reverse so the first child pops first: for a root with children A and
  // B, the order is root, A, A's subtree, then B.
  std::vector<const AclNode*> pending{&node};
  while (!pending.empty()) {
    const AclNode& current = *pending.back();
    pending.pop_back();
    if (current.IsDirectory)
      for (auto it = current.Children.rbegin(); it != current.Children.rend(); ++it) pending.push_back(it->get());

    // Loaded once, so the icon stored in the entry is the same one that was classified.
    const InternedString icon = current.StatusIcon.Load();
    const DiffKind kind = Classify(icon);
    const bool isWanted = (includeMissingAndMismatch && (kind == DiffKind::RightsDiffer || kind == DiffKind::Missing)) ||
                          (includeExtra && kind == DiffKind::Extra);
    // Children were queued before this skip, so a node that is no difference still has its subtree
    // walked.
    if (!isWanted) continue;
    if (foldersOnly && foldersOnly->load(std::memory_order_relaxed) && !current.IsDirectory) continue;
    // Only a missing item lies under the source folder. Differing rules and extra items take the
    // destination side.
    const bool onSource = kind == DiffKind::Missing;
    diffs.push_back({&current, icon,
                     kind == DiffKind::RightsDiffer ? rightsMismatch : kind == DiffKind::Missing ? missing : extra,
                     onSource ? badgeSource : badgeDest, onSource});
  }
  return diffs;
}

void CollectDiffsAsFlatList(const AclNode& node, const std::string& sourceRoot, const std::string& destRoot,
                            std::vector<FlatDiffItemViewModelPtr>& list, bool includeMissingAndMismatch,
                            bool includeExtra, bool applyFolderFilter, const std::atomic<bool>& showOnlyDiffFolders) {
  // First the differences (a walk over pointers), then their rows in parallel: making a million
  // rows is mostly allocation, which the workers share out.
  const std::vector<DiffEntry> diffs =
      FindDiffs(node, includeMissingAndMismatch, includeExtra, applyFolderFilter ? &showOnlyDiffFolders : nullptr);
  const InternedString gray = InternedString::Intern("Gray");
  const InternedString sourceColor = InternedString::Intern("#F57C00");
  const InternedString destColor = InternedString::Intern("#1976D2");
  // New rows go after any rows already in the list. Resizing first gives each worker its own
  // slots, so the writes at first + i never overlap and the rows keep the order of diffs.
  const std::size_t first = list.size();
  list.resize(first + diffs.size());
  // The grain of 4,096 keeps each task's range at about that many entries or fewer, so a short
  // list is not cut into tiny tasks.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, diffs.size(), 4096), [&](const auto& range) {
    for (std::size_t i = range.begin(); i != range.end(); ++i) {
      const DiffEntry& diff = diffs[i];
      const AclNode& current = *diff.Node;
      // Loaded whole once; a node with no colour gets Gray.
      const InternedString color = current.StatusColor.Load();

      auto row = std::make_shared<FlatDiffItemViewModel>();
      row->SetIsDirectory(current.IsDirectory);
      row->SetRelativePath(current.RelativePath);
      // For example, root "/data" and relative path "a\b" give "/data/a/b"; a missing item takes
      // the source root.
      row->SetAbsolutePath(AbsolutePathOf(diff.OnSource ? sourceRoot : destRoot, current.RelativePath));
      row->SetPathTargetBadge(diff.Badge);
      row->SetPathTargetBadgeColor(diff.OnSource ? sourceColor : destColor);
      row->SetStatusIcon(diff.StatusIcon);
      row->SetStatusColor(color.HasValue() ? color : gray);
      row->SetDiffDetail(diff.Detail);
      list[first + i] = std::move(row);
    }
  });
}

}  // namespace zentorra::app
