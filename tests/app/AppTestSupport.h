#pragma once
// What the app tests share: the one QApplication of the test process, a way to wait for a
// coroutine on a real event loop, and a fake main window for the pickers and the clipboard.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <qcoro/qcorotask.h>

#include "app/ViewModels/TopLevelServices.h"

namespace zentorra::app::testing {

// Every app test calls this first; the application lives until the process ends. Qt's settings
// (where its file dialog remembers folders) go to its test folder, never the user's.
inline QApplication& EnsureApplication() {
  QStandardPaths::setTestModeEnabled(true);
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// Qt's own settings (QtProject.conf, where its file dialog remembers its last folder, places,
// "Look in" list and column widths) in a folder of the test's own while it lives.
class OwnQtSettings {
 public:
  explicit OwnQtSettings(const std::string& folder) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder));
  }
  ~OwnQtSettings() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
  }
  OwnQtSettings(const OwnQtSettings&) = delete;
  OwnQtSettings& operator=(const OwnQtSettings&) = delete;
};

// Runs the event loop until the task has finished (its continuations run on this thread).
template <class T>
auto WaitFor(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

// Runs the event loop until the view holds `rows` rows and has laid them out (a view takes a new
// model's rows and lays them out between events).
inline bool WaitForRowsLaidOut(const QAbstractItemView& view, int rows) {
  return QTest::qWaitFor([&] {
    const QAbstractItemModel* model = view.model();
    return model && model->rowCount() == rows && (rows == 0 || !view.visualRect(model->index(0, 0)).isEmpty());
  });
}

// A main window whose pickers answer from queues the test fills (an empty queue is a cancel) and
// whose clipboard is a string. It records every picker request.
class FakeTopLevel final : public TopLevelServices {
 public:
  FakeTopLevel() { SetMainTopLevel(this); }
  ~FakeTopLevel() override {
    if (MainTopLevel() == this) SetMainTopLevel(nullptr);
  }

  std::deque<std::vector<StorageItem>> FolderAnswers;
  std::deque<std::vector<StorageItem>> OpenFileAnswers;
  std::deque<std::optional<StorageItem>> SaveFileAnswers;
  std::vector<FolderPickerOptions> FolderRequests;
  std::vector<OpenFilePickerOptions> OpenFileRequests;
  std::vector<SaveFilePickerOptions> SaveFileRequests;
  bool ClipboardAvailable = true;
  std::string ClipboardText;
  // Runs while the save picker is open, before it answers (the user takes their time to pick).
  std::function<QCoro::Task<>()> WhileSavePickerOpen;

  QCoro::Task<std::vector<StorageItem>> OpenFolderPickerAsync(FolderPickerOptions options) override {
    FolderRequests.push_back(options);
    co_return Next(FolderAnswers, std::vector<StorageItem>{});
  }
  QCoro::Task<std::vector<StorageItem>> OpenFilePickerAsync(OpenFilePickerOptions options) override {
    OpenFileRequests.push_back(options);
    co_return Next(OpenFileAnswers, std::vector<StorageItem>{});
  }
  QCoro::Task<std::optional<StorageItem>> SaveFilePickerAsync(SaveFilePickerOptions options) override {
    SaveFileRequests.push_back(options);
    if (WhileSavePickerOpen) co_await WhileSavePickerOpen();
    co_return Next(SaveFileAnswers, std::optional<StorageItem>{});
  }
  bool HasClipboard() const override { return ClipboardAvailable; }
  QCoro::Task<> SetClipboardTextAsync(std::string text) override {
    ClipboardText = std::move(text);
    co_return;
  }

  // A picked local file or folder.
  static StorageItem Local(const std::string& path) {
    StorageItem item;
    item.LocalPath = path;
    item.Uri = "file://" + path;
    item.Name = path.substr(path.find_last_of('/') + 1);
    return item;
  }

 private:
  template <class Queue, class Value>
  static Value Next(Queue& queue, Value none) {
    if (queue.empty()) return none;
    Value value = std::move(queue.front());
    queue.pop_front();
    return value;
  }
};

}  // namespace zentorra::app::testing
