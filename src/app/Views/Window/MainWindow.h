#pragma once
// The program's only window: the header with the view-mode boxes and the legend, the source and
// destination command panels, the two trees or the difference list, the two detail panes, and the
// status bar. It shows its data context (a MainWindowViewModel) only through bindings, and is the
// application's main top level: the view model reaches its pickers and clipboard through it.

#include <memory>

#include <QMainWindow>
#include <qcoro/qcorotask.h>

#include "app/Foundation/FailureBoundary.h"
#include "app/ViewModels/MainWindowViewModel.h"
#include "app/ViewModels/TopLevelServices.h"
#include "app/Views/Bindings/Binding.h"
#include "app/Views/Window/MainWindowControls.h"

namespace zentorra::app {

class TreeItemStateBinding;

class MainWindow final : public QMainWindow, public TopLevelServices {
  Q_OBJECT
 public:
  // Builds the controls (reading the texts of the current UI culture), then makes a new view
  // model its data context.
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  const std::shared_ptr<MainWindowViewModel>& DataContext() const noexcept { return dataContext_; }
  // Binds every control to `viewModel` in place of the current data context.
  void SetDataContext(std::shared_ptr<MainWindowViewModel> viewModel);

  const MainWindowControls& Controls() const noexcept { return controls_; }

  // The pickers and clipboard behind this window's TopLevelServices: its own Qt dialogs unless
  // others are given (tests); null gives the dialogs back. Not owned.
  void SetPickers(TopLevelServices* pickers) noexcept;

  // The six click handlers of the Browse, Load and Save buttons. Each returns when its picker and
  // the operation it starts have ended; a click starts one and does not wait.
  QCoro::Task<> OnBrowseSourceClick();
  QCoro::Task<> OnBrowseDestClick();
  QCoro::Task<> OnLoadClick();
  QCoro::Task<> OnLoadDestClick();
  QCoro::Task<> OnSaveClick();
  QCoro::Task<> OnSaveDestClick();

  // TopLevelServices, answered by the pickers.
  QCoro::Task<std::vector<StorageItem>> OpenFolderPickerAsync(FolderPickerOptions options) override;
  QCoro::Task<std::vector<StorageItem>> OpenFilePickerAsync(OpenFilePickerOptions options) override;
  QCoro::Task<std::optional<StorageItem>> SaveFilePickerAsync(SaveFilePickerOptions options) override;
  bool HasClipboard() const override;
  QCoro::Task<> SetClipboardTextAsync(std::string text) override;

 protected:
  // Qt moves the focus on from a focused button that becomes disabled, as Scan and Run Comparison
  // do while their run goes on; the next widget in the tab order is in the other panel, or beyond.
  // The focus stays in the button's own panel instead, in its path box.
  bool focusNextPrevChild(bool next) override;

 private:
  void ConnectClickHandlers();
  void ShowFailure(const std::string& message);
  QCoro::Task<> BrowseAsync(bool source);
  QCoro::Task<> LoadAsync(bool source);
  QCoro::Task<> SaveAsync(bool source);

  MainWindowControls controls_;
  FailureBoundary boundary_;
  std::unique_ptr<TopLevelServices> dialogs_;
  TopLevelServices* pickers_ = nullptr;
  std::string skipCountFormat_;  // read with the other texts, when the window is built
  std::shared_ptr<MainWindowViewModel> dataContext_;
  BindingSet bindings_;  // to the data context; made again when it is replaced
  std::unique_ptr<TreeItemStateBinding> sourceItemStates_;
  std::unique_ptr<TreeItemStateBinding> destItemStates_;
};

}  // namespace zentorra::app
