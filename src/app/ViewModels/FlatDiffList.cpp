// The flat difference list: one row per differing node, in pre-order.

#include <vector>

#include "Resources/AppStrings.h"
#include "ViewModels/MainWindowViewModel.h"

namespace zentorra::app {
namespace {

enum class DiffKind { None, RightsDiffer, Missing, Extra };

DiffKind Classify(std::string_view icon) noexcept {
  if (icon == "\u274C") return DiffKind::RightsDiffer;  // ❌
  if (icon == "\u26A0\uFE0F") return DiffKind::Missing;  // ⚠️
  if (icon == "\u2795") return DiffKind::Extra;         // ➕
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
  InternedString Empty = InternedString::Empty();
  InternedString BadgeSource = InternedString::Intern(AppStrings::BadgeSource());
  InternedString BadgeDest = InternedString::Intern(AppStrings::BadgeDest());
  InternedString SourceColor = InternedString::Intern("#F57C00");
  InternedString DestColor = InternedString::Intern("#1976D2");
  InternedString RightsMismatch = InternedString::Intern(AppStrings::DiffRightsMismatch());
  InternedString Missing = InternedString::Intern(AppStrings::DiffMissing());
  InternedString Extra = InternedString::Intern(AppStrings::DiffExtra());
};

}  // namespace

void MainWindowViewModel::CollectDiffsAsFlatList(const AclNode& root, const std::string& sourceRoot,
                                                 const std::string& destRoot,
                                                 std::vector<FlatDiffItemViewModelPtr>& list,
                                                 bool includeMissingAndMismatch, bool includeExtra,
                                                 bool applyFolderFilter,
                                                 const std::atomic<bool>& showOnlyDiffFolders) {
  const RowTexts texts;
  // Pre-order without recursion: a snapshot may be deeper than the stack allows.
  std::vector<const AclNode*> pending{&root};
  while (!pending.empty()) {
    const AclNode& node = *pending.back();
    pending.pop_back();
    if (node.IsDirectory)
      for (auto it = node.Children.rbegin(); it != node.Children.rend(); ++it) pending.push_back(it->get());

    // Each field is read whole once; the comparison may be writing it on another thread.
    const InternedString icon = node.StatusIcon.Load();
    const DiffKind kind = Classify(icon.View());
    const bool wanted = (includeMissingAndMismatch && (kind == DiffKind::RightsDiffer || kind == DiffKind::Missing)) ||
                        (includeExtra && kind == DiffKind::Extra);
    if (!wanted) continue;
    if (applyFolderFilter && showOnlyDiffFolders.load(std::memory_order_relaxed) && !node.IsDirectory) continue;

    const std::string_view relative = node.RelativePath == "." ? std::string_view() : std::string_view(node.RelativePath);
    const bool onSource = kind == DiffKind::Missing;
    const InternedString color = node.StatusColor.Load();

    auto row = std::make_shared<FlatDiffItemViewModel>();
    row->SetIsDirectory(node.IsDirectory);
    row->SetRelativePath(node.RelativePath);
    row->SetAbsolutePath(JoinRootAndRelative(onSource ? sourceRoot : destRoot, relative));
    row->SetPathTargetBadge(onSource ? texts.BadgeSource : texts.BadgeDest);
    row->SetPathTargetBadgeColor(onSource ? texts.SourceColor : texts.DestColor);
    row->SetStatusIcon(icon.HasValue() ? icon : texts.Empty);
    row->SetStatusColor(color.HasValue() ? color : texts.Gray);
    row->SetDiffDetail(kind == DiffKind::RightsDiffer ? texts.RightsMismatch
                       : kind == DiffKind::Missing    ? texts.Missing
                                                      : texts.Extra);
    list.push_back(std::move(row));
  }
}

}  // namespace zentorra::app
