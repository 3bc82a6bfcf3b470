/*
 * Builds the main window and ties it to its view model. The constructor stacks the header, the
 * result area and the status bar, then attaches the tree item-state bindings, the click handlers
 * and a fresh view model, in that order. The picker and clipboard services are passed on to
 * whatever pickers_ points at. Failures caught by boundary_ end up as the status message of the
 * current data context.
 */
#include "app/Views/Window/MainWindow.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Resources/AppStrings.h"
#include "app/Foundation/Detached.h"
#include "app/Views/Bindings/TreeItemStateBinding.h"
#include "app/Views/Looks/WindowStyles.h"
#include "app/Views/Pickers/FileDialogPickers.h"
#include "app/Views/Window/WindowBindings.h"
#include "app/Views/Window/WindowParts.h"

namespace zentorra::app {

// Members are initialised in declaration order. pickers_ starts at the window's own dialogs.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      boundary_([this](const std::string& message) { ShowFailure(message); }),
      dialogs_(std::make_unique<FileDialogPickers>(*this)),
      pickers_(dialogs_.get()),
      skipCountFormat_(AppStrings::UiSkipCount()) {
  resize(1200, 800);
  setStyleSheet(WindowStyleSheet());
  auto* root = new QWidget;
  root->setObjectName(QStringLiteral("WindowRoot"));
  root->setStyleSheet(QStringLiteral("QWidget#WindowRoot { background: #F9F9F9; }"));
  auto* rows = new QVBoxLayout(root);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  QFrame* header = BuildHeader(controls_);
  rows->addWidget(header);
  rows->addWidget(BuildResultArea(controls_, boundary_), 1);
  rows->addWidget(BuildStatusBar(controls_));
  header->raise();  // its shadow falls over the result area, not under it
  setCentralWidget(root);

  // These bindings need the trees and models that BuildResultArea created. They do not depend on
  // the data context, so SetDataContext leaves them in place.
  sourceItemStates_ = std::make_unique<TreeItemStateBinding>(*controls_.SourceTree, *controls_.SourceTreeModel, boundary_);
  destItemStates_ = std::make_unique<TreeItemStateBinding>(*controls_.DestTree, *controls_.DestTreeModel, boundary_);
  ConnectClickHandlers();
  // This comes last because BindWindow reaches into controls_, and every control must exist by
  // then.
  SetDataContext(std::make_shared<MainWindowViewModel>());
}

MainWindow::~MainWindow() {
  // The registration is cleared only when it points at this window, so no dangling pointer is left
  // and another registered window is not disturbed.
  if (MainTopLevel() == this) SetMainTopLevel(nullptr);
}

void MainWindow::SetDataContext(std::shared_ptr<MainWindowViewModel> viewModel) {
  // The old view model stays alive until every binding to it has ended.
  const std::shared_ptr<MainWindowViewModel> previous = std::move(dataContext_);
  // A null view model leaves the window with no bindings.
  bindings_.Clear();
  dataContext_ = std::move(viewModel);
  if (dataContext_) BindWindow(bindings_, *this, controls_, dataContext_, boundary_, skipCountFormat_);
}

// After this call pickers_ is never null.
void MainWindow::SetPickers(TopLevelServices* pickers) noexcept { pickers_ = pickers ? pickers : dialogs_.get(); }

void MainWindow::ShowFailure(const std::string& message) {
  // A failure that happens while there is no data context is dropped.
  if (dataContext_) dataContext_->SetStatusMessage(message);
}

bool MainWindow::focusNextPrevChild(bool next) {
  // A Tab press comes here too, but from a widget that is enabled.
  if (QWidget* focused = focusWidget(); focused && !focused->isEnabled()) {
    // If the disabled widget is in neither panel, the default focus move applies.
    for (const CommandPanelControls* panel : {&controls_.Source, &controls_.Dest}) {
      if (panel->Panel->isAncestorOf(focused)) {
        panel->PathBox->setFocus(Qt::OtherFocusReason);
        return true;
      }
    }
  }
  return QMainWindow::focusNextPrevChild(next);
}

void MainWindow::ConnectClickHandlers() {
  // A click starts the handler and returns; the handler goes on when its picker closes.
  const auto connect = [this](QPushButton* button, QCoro::Task<> (MainWindow::*handler)()) {
    // StartDetached runs the handler without the click waiting for it. Because the connection's
    // context is this window, it ends when the window is destroyed.
    QObject::connect(button, &QPushButton::clicked, this, [this, handler] { StartDetached((this->*handler)()); });
  };
  connect(controls_.Source.Browse, &MainWindow::OnBrowseSourceClick);
  connect(controls_.Source.Load, &MainWindow::OnLoadClick);
  connect(controls_.Source.Save, &MainWindow::OnSaveClick);
  connect(controls_.Dest.Browse, &MainWindow::OnBrowseDestClick);
  connect(controls_.Dest.Load, &MainWindow::OnLoadDestClick);
  connect(controls_.Dest.Save, &MainWindow::OnSaveDestClick);
}

// Each of these calls goes to whatever pickers_ holds when it is made, so a SetPickers call
// changes the target of later calls only.
QCoro::Task<std::vector<StorageItem>> MainWindow::OpenFolderPickerAsync(FolderPickerOptions options) {
  return pickers_->OpenFolderPickerAsync(std::move(options));
}

QCoro::Task<std::vector<StorageItem>> MainWindow::OpenFilePickerAsync(OpenFilePickerOptions options) {
  return pickers_->OpenFilePickerAsync(std::move(options));
}

QCoro::Task<std::optional<StorageItem>> MainWindow::SaveFilePickerAsync(SaveFilePickerOptions options) {
  return pickers_->SaveFilePickerAsync(std::move(options));
}

bool MainWindow::HasClipboard() const { return pickers_->HasClipboard(); }

QCoro::Task<> MainWindow::SetClipboardTextAsync(std::string text) {
  return pickers_->SetClipboardTextAsync(std::move(text));
}

}  // namespace zentorra::app
