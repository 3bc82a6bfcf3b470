#pragma once
// One row of the flat difference list: a picture of a differing node when the list was built.
//
// A list can hold a million rows, so a row is small: the two paths are its own texts, and every
// text that rows share (status, colours, words, badges) is a handle into the interned store. Rows
// are built on a pool thread with nobody listening and handed to the UI thread complete.

#include <memory>
#include <string>
#include <string_view>

#include "Models/InternedString.h"
#include "app/Foundation/Command.h"
#include "app/Foundation/ObservableObject.h"

namespace zentorra::app {

class FlatDiffItemViewModel final : public ObservableObject {
 public:
  struct Names {
    static constexpr PropertyName IsDirectory = "IsDirectory";
    static constexpr PropertyName AbsolutePath = "AbsolutePath";
    static constexpr PropertyName RelativePath = "RelativePath";
    static constexpr PropertyName StatusIcon = "StatusIcon";
    static constexpr PropertyName StatusColor = "StatusColor";
    static constexpr PropertyName DiffDetail = "DiffDetail";
    static constexpr PropertyName PathTargetBadge = "PathTargetBadge";
    static constexpr PropertyName PathTargetBadgeColor = "PathTargetBadgeColor";
  };

  FlatDiffItemViewModel();
  ~FlatDiffItemViewModel();

  bool IsDirectory() const noexcept { return isDirectory_; }
  void SetIsDirectory(bool value) { SetProperty(isDirectory_, value, Names::IsDirectory); }
  const std::string& AbsolutePath() const noexcept { return absolutePath_; }
  void SetAbsolutePath(std::string value) { SetProperty(absolutePath_, std::move(value), Names::AbsolutePath); }
  const std::string& RelativePath() const noexcept { return relativePath_; }
  void SetRelativePath(std::string value) { SetProperty(relativePath_, std::move(value), Names::RelativePath); }
  std::string_view StatusIcon() const noexcept { return statusIcon_.View(); }
  void SetStatusIcon(InternedString value) { SetProperty(statusIcon_, value, Names::StatusIcon); }
  std::string_view StatusColor() const noexcept { return statusColor_.View(); }
  void SetStatusColor(InternedString value) { SetProperty(statusColor_, value, Names::StatusColor); }
  std::string_view DiffDetail() const noexcept { return diffDetail_.View(); }
  void SetDiffDetail(InternedString value) { SetProperty(diffDetail_, value, Names::DiffDetail); }
  std::string_view PathTargetBadge() const noexcept { return pathTargetBadge_.View(); }
  void SetPathTargetBadge(InternedString value) { SetProperty(pathTargetBadge_, value, Names::PathTargetBadge); }
  std::string_view PathTargetBadgeColor() const noexcept { return pathTargetBadgeColor_.View(); }
  void SetPathTargetBadgeColor(InternedString value) {
    SetProperty(pathTargetBadgeColor_, value, Names::PathTargetBadgeColor);
  }

  // "📁" for a folder, "📄" for a file.
  std::string_view FolderIcon() const noexcept;
  // The badge background by status: "#FFEBEE" differ, "#FFF3E0" missing, "#E3F2FD" extra, else white.
  std::string_view DiffDetailBackgroundColor() const noexcept;

  // Created on first read; the same object afterwards. Both drop every failure of their action.
  Command& OpenExplorerCommand();
  Command& CopyPathCommand();

  // Starts showing the item in the desktop's file manager, without waiting for it.
  void OpenExplorer();
  // Puts AbsolutePath on the main window's clipboard; nothing without a main window or clipboard.
  QCoro::Task<> CopyPathAsync();

 private:
  struct Commands;

  std::string absolutePath_;
  std::string relativePath_;
  InternedString statusIcon_ = InternedString::Empty();
  InternedString statusColor_ = InternedString::Empty();
  InternedString diffDetail_ = InternedString::Empty();
  InternedString pathTargetBadge_ = InternedString::Empty();
  InternedString pathTargetBadgeColor_;
  std::unique_ptr<Commands> commands_;
  bool isDirectory_ = false;
};

using FlatDiffItemViewModelPtr = std::shared_ptr<FlatDiffItemViewModel>;

}  // namespace zentorra::app
