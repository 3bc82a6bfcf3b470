#pragma once
// One row of the source or destination tree.
//
// A row copies its node's values when it is made; it refers to snapshot data only through its
// rule list and, until its first expansion, through the action that makes its child rows. Rows
// are made and changed on the UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Models/AclRule.h"
#include "Models/InternedString.h"
#include "app/Foundation/ObservableCollection.h"
#include "app/Foundation/ObservableObject.h"

namespace zentorra::app {

class FileSystemNodeItem final : public ObservableObject {
 public:
  struct Names {
    static constexpr PropertyName Name = "Name";
    static constexpr PropertyName RelativePath = "RelativePath";
    static constexpr PropertyName IsDirectory = "IsDirectory";
    static constexpr PropertyName StatusIcon = "StatusIcon";
    static constexpr PropertyName StatusColor = "StatusColor";
    static constexpr PropertyName IsVisible = "IsVisible";
    static constexpr PropertyName IsExpanded = "IsExpanded";
    static constexpr PropertyName Size = "Size";
    static constexpr PropertyName FileCount = "FileCount";
    static constexpr PropertyName DirectoryCount = "DirectoryCount";
    static constexpr PropertyName DisplayInfo = "DisplayInfo";
    static constexpr PropertyName IsDummyNode = "IsDummyNode";
  };

  FileSystemNodeItem();

  // The status symbol of a row whose node was never compared: "➖".
  static InternedString NeverComparedIcon();

  const std::string& Name() const noexcept { return name_; }
  void SetName(std::string value) { SetProperty(name_, std::move(value), Names::Name); }
  const std::string& RelativePath() const noexcept { return relativePath_; }
  void SetRelativePath(std::string value) { SetProperty(relativePath_, std::move(value), Names::RelativePath); }
  bool IsDirectory() const noexcept { return isDirectory_; }
  void SetIsDirectory(bool value) { SetProperty(isDirectory_, value, Names::IsDirectory); }
  InternedString StatusIcon() const noexcept { return statusIcon_; }
  void SetStatusIcon(InternedString value) { SetProperty(statusIcon_, value, Names::StatusIcon); }
  InternedString StatusColor() const noexcept { return statusColor_; }
  void SetStatusColor(InternedString value) { SetProperty(statusColor_, value, Names::StatusColor); }
  bool IsVisible() const noexcept { return isVisible_; }
  void SetIsVisible(bool value) { SetProperty(isVisible_, value, Names::IsVisible); }
  bool IsExpanded() const noexcept { return isExpanded_; }
  // Expanding runs LoadChildrenAction (after the store, before the changed notification).
  void SetIsExpanded(bool value);
  std::int64_t Size() const noexcept { return size_; }
  void SetSize(std::int64_t value) { SetProperty(size_, value, Names::Size); }
  std::int32_t FileCount() const noexcept { return fileCount_; }
  void SetFileCount(std::int32_t value) { SetProperty(fileCount_, value, Names::FileCount); }
  std::int32_t DirectoryCount() const noexcept { return directoryCount_; }
  void SetDirectoryCount(std::int32_t value) { SetProperty(directoryCount_, value, Names::DirectoryCount); }
  const std::string& DisplayInfo() const noexcept { return displayInfo_; }
  void SetDisplayInfo(std::string value) { SetProperty(displayInfo_, std::move(value), Names::DisplayInfo); }
  bool IsDummyNode() const noexcept { return isDummyNode_; }
  void SetIsDummyNode(bool value) { SetProperty(isDummyNode_, value, Names::IsDummyNode); }

  // The child rows; never replaced.
  ObservableCollection<FileSystemNodeItem>& Children() noexcept { return children_; }
  const ObservableCollection<FileSystemNodeItem>& Children() const noexcept { return children_; }

  // The node's own rule list, not a copy.
  RuleList AclRules = EmptyRuleList();
  // Set on a folder row that has children: fills Children on the first expansion.
  std::function<void()> LoadChildrenAction;

  // Where the row sits, for an O(1) parent lookup in the tree model: the row whose Children
  // holds it (null for a root row) and its index there. Set when the row is added.
  FileSystemNodeItem* ParentRow = nullptr;
  std::int32_t IndexInParent = 0;

 private:
  std::string name_;
  std::string relativePath_;
  InternedString statusIcon_;
  InternedString statusColor_;
  std::string displayInfo_;
  std::int64_t size_ = 0;
  std::int32_t fileCount_ = 0;
  std::int32_t directoryCount_ = 0;
  bool isDirectory_ = false;
  bool isVisible_ = true;
  bool isExpanded_ = false;
  bool isDummyNode_ = false;
  ObservableCollection<FileSystemNodeItem> children_;
};

using FileSystemNodeItemPtr = std::shared_ptr<FileSystemNodeItem>;

}  // namespace zentorra::app
