// Tree rows, made lazily one level per expansion, and the rebuild of the current view.

#include <cstdlib>

#include "Helpers/SizeAndDuration.h"
#include "Helpers/TextFormat.h"
#include "Resources/AppStrings.h"
#include "app/Foundation/PoolTask.h"
#include "app/ViewModels/FlatDiffCollection.h"
#include "app/ViewModels/MainWindowViewModel.h"
#include "app/ViewModels/TreeRelease.h"

namespace zentorra::app {
namespace {

InternedString Interned(std::string_view text) { return InternedString::Intern(text); }

// "(1.5 KB / 1,536 Bytes)" for a file, "(3 File, 2 Folder, 1.5 KB / 1,536 Bytes)" for a folder.
std::string ComposeDisplayInfo(const AclNode& node) {
  std::string sizeText;
  const std::string bytes = FormatIntegerGrouped(node.Size) + " " + std::string(AppStrings::UnitBytes());
  // Compared without taking the magnitude, which the most negative size lacks.
  const bool large = node.Size <= -1024 || node.Size >= 1024;
  sizeText = large ? FormatBytes(node.Size) + " / " + bytes : bytes;
  if (!node.IsDirectory) return "(" + sizeText + ")";
  return "(" + FormatInteger(node.FileCount) + " " + std::string(AppStrings::ItemTypeFile()) + ", " +
         FormatInteger(node.DirectoryCount) + " " + std::string(AppStrings::ItemTypeFolder()) + ", " + sizeText + ")";
}

// Fills a folder row's children on its first expansion: while its only child is the placeholder,
// the placeholder goes and one row per child node comes, all in one insertion.
void LoadChildren(FileSystemNodeItem& row, const std::shared_ptr<const AclNode>& node) {
  auto& children = row.Children();
  if (children.Count() != 1 || !children[0]->IsDummyNode()) return;
  std::vector<FileSystemNodeItemPtr> rows;
  rows.reserve(node->Children.size());
  for (const auto& child : node->Children) {
    // The child's handle shares the snapshot's ownership, so the rows keep the tree alive.
    auto childRow = MainWindowViewModel::CreateUiNode(std::shared_ptr<const AclNode>(node, child.get()));
    childRow->ParentRow = &row;
    childRow->IndexInParent = static_cast<std::int32_t>(rows.size());
    rows.push_back(std::move(childRow));
  }
  children.Clear();
  children.AddRange(std::move(rows));
}

}  // namespace

FileSystemNodeItemPtr MainWindowViewModel::CreateBasicUiNode(const AclNode& node) {
  auto row = std::make_shared<FileSystemNodeItem>();
  row->SetName(node.Name);
  row->SetRelativePath(node.RelativePath);
  row->SetIsDirectory(node.IsDirectory);
  row->AclRules = node.Rules;
  row->SetSize(node.Size);
  row->SetFileCount(node.FileCount);
  row->SetDirectoryCount(node.DirectoryCount);
  const InternedString icon = node.StatusIcon.Load();
  const InternedString color = node.StatusColor.Load();
  static const InternedString gray = Interned("Gray");
  row->SetStatusIcon(icon.HasValue() ? icon : FileSystemNodeItem::NeverComparedIcon());
  row->SetStatusColor(color.HasValue() ? color : gray);
  row->SetIsVisible(true);
  row->SetDisplayInfo(ComposeDisplayInfo(node));
  return row;
}

FileSystemNodeItemPtr MainWindowViewModel::CreateUiNode(const std::shared_ptr<const AclNode>& node) {
  FileSystemNodeItemPtr row = CreateBasicUiNode(*node);
  if (node->IsDirectory && !node->Children.empty()) {
    auto placeholder = std::make_shared<FileSystemNodeItem>();
    placeholder->SetName(std::string(AppStrings::UiLoading()));
    placeholder->SetIsDummyNode(true);
    placeholder->ParentRow = row.get();
    row->Children().Add(std::move(placeholder));
    // The action belongs to the row, so a plain pointer back to it cannot dangle.
    row->LoadChildrenAction = [rowPtr = row.get(), node] { LoadChildren(*rowPtr, node); };
  }
  return row;
}

QCoro::Task<> MainWindowViewModel::RebuildUiTreesAsync() {
  SetStatusMessage(std::string(showOnlyDiff_ ? AppStrings::StatusBuildingDiffList() : AppStrings::StatusDrawingResults()));
  if (!showOnlyDiff_) {
    auto sourceItems = std::make_shared<FileSystemNodeItems>();
    auto destItems = std::make_shared<FileSystemNodeItems>();
    if (rootData_) sourceItems->Add(CreateUiNode(rootData_));
    if (destRootData_) destItems->Add(CreateUiNode(destRootData_));
    SetSourceItems(std::move(sourceItems));
    SetDestItems(std::move(destItems));
    SetStatusMessage(std::string(AppStrings::StatusReady()));
    co_return;
  }

  // The pool task gets its own references to what it reads, taken here on the UI thread: the
  // roots stay alive if they are replaced meanwhile, and the folders-only flag is an atomic that
  // the UI thread may still change while the task runs.
  auto collect = [source = rootData_, dest = destRootData_, sourcePath = sourceFolderPath_,
                  destPath = destFolderPath_, foldersOnly = showOnlyDiffFoldersFlag_] {
    std::vector<FlatDiffItemViewModelPtr> list;
    if (source) CollectDiffsAsFlatList(*source, sourcePath, destPath, list, true, false, true, *foldersOnly);
    if (dest) CollectDiffsAsFlatList(*dest, sourcePath, destPath, list, false, true, true, *foldersOnly);
    return list;
  };
  // The setters start a change of view mode without waiting for it, so the model may be gone by
  // the time the list is ready; the frame's own copy of the token tells.
  const LifetimeToken::Watcher alive = alive_.Watch();
  std::vector<FlatDiffItemViewModelPtr> rows = co_await RunOnPool(std::move(collect));
  if (alive.expired()) co_return;
  const auto count = static_cast<std::int64_t>(rows.size());
  std::shared_ptr<app::FlatDiffItems> replaced = flatDiffItems_;  // freed on the pool, not here
  SetFlatDiffItems(std::make_shared<app::FlatDiffItems>(std::move(rows)));
  ReleaseOffUiThread(std::move(replaced));
  SetStatusMessage(FormatMessage(AppStrings::StatusDiffListComplete(), {count}));
}

QCoro::Task<> MainWindowViewModel::ChangeViewModeAsync() {
  return RunOperation(OperationKind::ViewChange, {AppStrings::ErrorPrefix(), {}}, [this](Operation& operation) {
    operation.ShowBusy();
    SetIsProgressIndeterminate(true);
    return RebuildUiTreesAsync();
  });
}

}  // namespace zentorra::app
