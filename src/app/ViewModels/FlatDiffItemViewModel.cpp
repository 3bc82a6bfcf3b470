#include "app/ViewModels/FlatDiffItemViewModel.h"

#include "Models/NodeStatus.h"
#include "app/Foundation/Detached.h"
#include "app/Platform/ShowInFolder.h"
#include "app/ViewModels/TopLevelServices.h"

namespace zentorra::app {

struct FlatDiffItemViewModel::Commands {
  std::unique_ptr<RelayCommand> OpenExplorer;
  std::unique_ptr<AsyncRelayCommand> CopyPath;
};

FlatDiffItemViewModel::FlatDiffItemViewModel() {
  static const InternedString gray = InternedString::Intern("Gray");
  pathTargetBadgeColor_ = gray;
}

FlatDiffItemViewModel::~FlatDiffItemViewModel() = default;

std::string_view FlatDiffItemViewModel::FolderIcon() const noexcept {
  return isDirectory_ ? "\U0001F4C1" : "\U0001F4C4";  // 📁 📄
}

std::string_view FlatDiffItemViewModel::DiffDetailBackgroundColor() const noexcept {
  if (statusIcon_ == NodeStatus::Mismatch().Icon) return "#FFEBEE";
  if (statusIcon_ == NodeStatus::Missing().Icon) return "#FFF3E0";
  if (statusIcon_ == NodeStatus::Extra().Icon) return "#E3F2FD";
  return "#FFFFFF";
}

// A row's commands give no message: a failure of theirs goes to the log (Detached.h).
Command& FlatDiffItemViewModel::OpenExplorerCommand() {
  if (!commands_) commands_ = std::make_unique<Commands>();
  if (!commands_->OpenExplorer)
    commands_->OpenExplorer = std::make_unique<RelayCommand>([this] { RunLoggingFailure([this] { OpenExplorer(); }); });
  return *commands_->OpenExplorer;
}

Command& FlatDiffItemViewModel::CopyPathCommand() {
  if (!commands_) commands_ = std::make_unique<Commands>();
  if (!commands_->CopyPath)
    commands_->CopyPath = std::make_unique<AsyncRelayCommand>([this] { return CopyPathAsync(); });
  return *commands_->CopyPath;
}

void FlatDiffItemViewModel::OpenExplorer() {
  // Showing the folder is a convenience: whether a file manager answered changes nothing the
  // user relies on, and the command tells nothing either way. The task has its own copy of the
  // path, so the row may go before the bus answers.
  StartDetached(ShowItemInFolderAsync(absolutePath_));
}

QCoro::Task<> FlatDiffItemViewModel::CopyPathAsync() {
  TopLevelServices* topLevel = MainTopLevel();
  if (!topLevel || !topLevel->HasClipboard()) co_return;
  // The text is copied before the first wait, so the row may go meanwhile.
  co_await topLevel->SetClipboardTextAsync(absolutePath_);
}

}  // namespace zentorra::app
