#include "app/Views/Pickers/FileDialogPickers.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include "app/Foundation/Detached.h"
#include "app/Views/Pickers/DialogLifetime.h"
#include "app/Views/Pickers/ExactNameFileDialog.h"
#include "app/Views/Pickers/RememberedPlaces.h"
#include "app/Views/Text/QtText.h"

namespace zentorra::app {
namespace {

// "GZip Compressed JSON (*.json.gz)"; a type without a name shows its patterns alone.
QStringList NameFilters(const std::vector<FileTypeChoice>& types) {
  QStringList filters;
  for (const FileTypeChoice& type : types) {
    QStringList patterns;
    for (const std::string& pattern : type.Patterns) patterns.append(ToQString(pattern));
    const QString joined = patterns.join(u' ');
    filters.append(type.Name.empty() ? joined : ToQString(type.Name) + QStringLiteral(" (") + joined + u')');
  }
  return filters;
}

StorageItem ItemFor(const QString& path) {
  StorageItem item;
  item.LocalPath = ToStdString(path);
  item.Uri = ToStdString(QUrl::fromLocalFile(path).toString());
  item.Name = ToStdString(QFileInfo(path).fileName());
  return item;
}

// A picker for `window`, built once the folders it visits as it is built have answered
// (RememberedPlaces.h). None when the window has gone meanwhile, or while another picker is being
// prepared: once a picker shows, the window takes no click until it closes; until then a second
// click opens nothing.
QCoro::Task<ExactNameFileDialog*> NewDialogAsync(QPointer<QWidget> window, QString caption) {
  static bool preparing = false;
  if (preparing) co_return nullptr;
  preparing = true;
  struct Prepared {
    ~Prepared() { preparing = false; }
  } prepared;
  const QString folder = co_await AnsweringStartFolderAsync();
  co_return window ? new ExactNameFileDialog(window, caption, folder) : nullptr;
}

// Opens the dialog window-modal and waits for it to close, leaving the event loop running;
// returns the chosen paths (none when cancelled). The dialog is deleted afterwards, once no box of
// its own is open any more (DialogLifetime.h).
QCoro::Task<QStringList> RunDialog(ExactNameFileDialog* dialog) {
  const QPointer<QDialog> guard(dialog);
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->open();
  DialogEnd ended(*dialog);
  const int result = co_await ended;
  if (!guard) co_return QStringList();
  const QStringList chosen = result == QDialog::Accepted ? dialog->Chosen() : QStringList();
  StartDetached(DeleteAfterNestedBoxes(guard));
  co_return chosen;
}

}  // namespace

QCoro::Task<std::vector<StorageItem>> FileDialogPickers::OpenFolderPickerAsync(FolderPickerOptions options) {
  ExactNameFileDialog* dialog = co_await NewDialogAsync(window_, ToQString(options.Title));
  if (!dialog) co_return {};
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  std::vector<StorageItem> items;
  for (const QString& path : co_await RunDialog(dialog)) items.push_back(ItemFor(path));
  co_return items;
}

QCoro::Task<std::vector<StorageItem>> FileDialogPickers::OpenFilePickerAsync(OpenFilePickerOptions options) {
  ExactNameFileDialog* dialog = co_await NewDialogAsync(window_, ToQString(options.Title));
  if (!dialog) co_return {};
  dialog->setFileMode(options.AllowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog->setNameFilters(NameFilters(options.FileTypeFilter));
  std::vector<StorageItem> items;
  for (const QString& path : co_await RunDialog(dialog)) items.push_back(ItemFor(path));
  co_return items;
}

QCoro::Task<std::optional<StorageItem>> FileDialogPickers::SaveFilePickerAsync(SaveFilePickerOptions options) {
  ExactNameFileDialog* dialog = co_await NewDialogAsync(window_, ToQString(options.Title));
  if (!dialog) co_return std::nullopt;
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilters(NameFilters(options.FileTypeChoices));
  dialog->setDefaultSuffix(ToQString(options.DefaultExtension));
  dialog->SuggestName(ToQString(options.SuggestedFileName));
  const QStringList chosen = co_await RunDialog(dialog);
  if (chosen.isEmpty()) co_return std::nullopt;
  co_return ItemFor(chosen.front());
}

bool FileDialogPickers::HasClipboard() const { return QGuiApplication::clipboard() != nullptr; }

QCoro::Task<> FileDialogPickers::SetClipboardTextAsync(std::string text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(ToQString(text));
  co_return;
}

}  // namespace zentorra::app
