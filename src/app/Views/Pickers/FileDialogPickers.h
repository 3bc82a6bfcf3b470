#pragma once
// The window's pickers and clipboard: Qt's file dialogs, opened for the window and awaited without
// blocking the event loop, and the application clipboard.

#include <QPointer>
#include <QWidget>

#include "app/ViewModels/TopLevelServices.h"

namespace zentorra::app {

class FileDialogPickers final : public TopLevelServices {
 public:
  explicit FileDialogPickers(QWidget& window) : window_(&window) {}

  QCoro::Task<std::vector<StorageItem>> OpenFolderPickerAsync(FolderPickerOptions options) override;
  QCoro::Task<std::vector<StorageItem>> OpenFilePickerAsync(OpenFilePickerOptions options) override;
  QCoro::Task<std::optional<StorageItem>> SaveFilePickerAsync(SaveFilePickerOptions options) override;
  bool HasClipboard() const override;
  QCoro::Task<> SetClipboardTextAsync(std::string text) override;

 private:
  QPointer<QWidget> window_;
};

}  // namespace zentorra::app
