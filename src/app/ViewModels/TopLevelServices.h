#pragma once
// What the view model may ask of the application's main window: its pickers and its clipboard.
//
// The window implements this with Qt dialogs and the application clipboard; tests give a fake.
// The view model finds the main window through MainTopLevel(), which is empty until the
// application has made its window the main window (and in tests that set none), so an export
// without a main window ends quietly.

#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace zentorra::app {

// An item chosen in a picker.
struct StorageItem {
  std::optional<std::string> LocalPath;  // the local file-system path, when there is one
  std::string Uri;                       // the item's URI ("file:///..."), or its text
  std::string Name;                      // the file or folder name
};

struct FileTypeChoice {
  std::string Name;
  std::vector<std::string> Patterns;
};

struct FolderPickerOptions {
  std::string Title;
};

struct OpenFilePickerOptions {
  std::string Title;
  bool AllowMultiple = false;
  std::vector<FileTypeChoice> FileTypeFilter;
};

struct SaveFilePickerOptions {
  std::string Title;
  std::string SuggestedFileName;  // without extension
  std::string DefaultExtension;   // without a leading dot
  std::vector<FileTypeChoice> FileTypeChoices;
};

class TopLevelServices {
 public:
  virtual ~TopLevelServices() = default;
  // Each picker yields what the user chose: nothing when they cancel.
  virtual QCoro::Task<std::vector<StorageItem>> OpenFolderPickerAsync(FolderPickerOptions options) = 0;
  virtual QCoro::Task<std::vector<StorageItem>> OpenFilePickerAsync(OpenFilePickerOptions options) = 0;
  virtual QCoro::Task<std::optional<StorageItem>> SaveFilePickerAsync(SaveFilePickerOptions options) = 0;
  // False when the window offers no clipboard.
  virtual bool HasClipboard() const = 0;
  virtual QCoro::Task<> SetClipboardTextAsync(std::string text) = 0;
};

// The application's main window, or null when there is none.
TopLevelServices* MainTopLevel() noexcept;
void SetMainTopLevel(TopLevelServices* topLevel) noexcept;

// The path text of a picked item: "" for none, else its local path, else the local form of its
// file URI, else the URI's text.
std::string GetSafePath(const std::optional<StorageItem>& item);

}  // namespace zentorra::app
