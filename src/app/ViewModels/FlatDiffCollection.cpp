// oneTBB first: its headers use "emit" as a name, which Qt's headers define as a macro.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "app/ViewModels/FlatDiffCollection.h"

#include <vector>

#include "Models/NodeStatus.h"
#include "Resources/AppStrings.h"

namespace zentorra::app {
namespace {

enum class DiffKind { None, RightsDiffer, Missing, Extra };

DiffKind Classify(InternedString icon) noexcept {
  if (icon == NodeStatus::Mismatch().Icon) return DiffKind::RightsDiffer;
  if (icon == NodeStatus::Missing().Icon) return DiffKind::Missing;
  if (icon == NodeStatus::Extra().Icon) return DiffKind::Extra;
  return DiffKind::None;
}

// A root folder joined with a node's relative part, in Linux form: the snapshot's "\" separators
// become "/", a part that begins with "/" is rooted and stands alone.
std::string JoinRootAndRelative(const std::string& root, std::string_view relative) {
  std::string part(relative);
  for (char& c : part)
    if (c == '\\') c = '/';
  if (part.empty()) return root;
  if (root.empty() || part.front() == '/') return part;
  if (root.back() == '/') return root + part;
  std::string joined;
  joined.reserve(root.size() + 1 + part.size());
  joined.append(root).push_back('/');
  joined.append(part);
  return joined;
}

// The texts every row of one kind shares, interned once per walk instead of once per row.
struct RowTexts {
  InternedString Gray = InternedString::Intern("Gray");
  InternedString BadgeSource = InternedString::Intern(AppStrings::BadgeSource());
  InternedString BadgeDest = InternedString::Intern(AppStrings::BadgeDest());
  InternedString SourceColor = InternedString::Intern("#F57C00");
  InternedString DestColor = InternedString::Intern("#1976D2");
  InternedString RightsMismatch = InternedString::Intern(AppStrings::DiffRightsMismatch());
  InternedString Missing = InternedString::Intern(AppStrings::DiffMissing());
  InternedString Extra = InternedString::Intern(AppStrings::DiffExtra());
};

}  // namespace

void CollectDiffsAsFlatList(const AclNode& root, const std::string& sourceRoot, const std::string& destRoot,
                            std::vector<FlatDiffItemViewModelPtr>& list, bool includeMissingAndMismatch,
                            bool includeExtra, bool applyFolderFilter, const std::atomic<bool>& showOnlyDiffFolders) {
  // First the wanted nodes in pre-order (a cheap walk over pointers, without recursion since a
  // snapshot may be deeper than the stack allows), then their rows in parallel: making a million
  // rows is mostly allocation, which the workers share out.
  struct Wanted {
    const AclNode* Node;
    InternedString Icon;  // read whole once; the comparison may be writing it on another thread
    DiffKind Kind;
  };
  std::vector<Wanted> wanted;
  std::vector<const AclNode*> pending{&root};
  while (!pending.empty()) {
    const AclNode& node = *pending.back();
    pending.pop_back();
    if (node.IsDirectory)
      for (auto it = node.Children.rbegin(); it != node.Children.rend(); ++it) pending.push_back(it->get());

    const InternedString icon = node.StatusIcon.Load();
    const DiffKind kind = Classify(icon);
    const bool isWanted = (includeMissingAndMismatch && (kind == DiffKind::RightsDiffer || kind == DiffKind::Missing)) ||
                          (includeExtra && kind == DiffKind::Extra);
    if (!isWanted) continue;
    if (applyFolderFilter && showOnlyDiffFolders.load(std::memory_order_relaxed) && !node.IsDirectory) continue;
    wanted.push_back({&node, icon, kind});
  }

  const RowTexts texts;
  const std::size_t first = list.size();
  list.resize(first + wanted.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, wanted.size(), 4096), [&](const auto& range) {
    for (std::size_t i = range.begin(); i != range.end(); ++i) {
      const AclNode& node = *wanted[i].Node;
      const DiffKind kind = wanted[i].Kind;
      const std::string_view relative =
          node.RelativePath == "." ? std::string_view() : std::string_view(node.RelativePath);
      const bool onSource = kind == DiffKind::Missing;
      const InternedString color = node.StatusColor.Load();

      auto row = std::make_shared<FlatDiffItemViewModel>();
      row->SetIsDirectory(node.IsDirectory);
      row->SetRelativePath(node.RelativePath);
      row->SetAbsolutePath(JoinRootAndRelative(onSource ? sourceRoot : destRoot, relative));
      row->SetPathTargetBadge(onSource ? texts.BadgeSource : texts.BadgeDest);
      row->SetPathTargetBadgeColor(onSource ? texts.SourceColor : texts.DestColor);
      row->SetStatusIcon(wanted[i].Icon);
      row->SetStatusColor(color.HasValue() ? color : texts.Gray);
      row->SetDiffDetail(kind == DiffKind::RightsDiffer ? texts.RightsMismatch
                         : kind == DiffKind::Missing    ? texts.Missing
                                                        : texts.Extra);
      list[first + i] = std::move(row);
    }
  });
}

}  // namespace zentorra::app
