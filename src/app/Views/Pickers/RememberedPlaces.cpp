#include "app/Views/Pickers/RememberedPlaces.h"

#include <memory>
#include <mutex>
#include <stop_token>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include "Engine/OperationCanceled.h"
#include "app/Foundation/PoolTask.h"

namespace zentorra::app {
namespace {

// Qt's own keys (QFileDialog keeps them in the FileDialog group of QtProject.conf): URLs in their
// text form; "file:" in the places is the computer itself, which names no folder.
const QString kLastFolderKey = QStringLiteral("lastVisited");
const QString kPlacesKey = QStringLiteral("shortcuts");
const QString kLookInKey = QStringLiteral("history");

struct Remembered {
  QString LastFolder;
  QStringList Places;
  QStringList LookIn;

  bool operator==(const Remembered&) const = default;
};

void OpenDialogGroup(QSettings& settings) { settings.beginGroup(QStringLiteral("FileDialog")); }

Remembered ReadRemembered() {
  QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
  OpenDialogGroup(settings);
  return {settings.value(kLastFolderKey).toString(), settings.value(kPlacesKey).toStringList(),
          settings.value(kLookInKey).toStringList()};
}

// Writes the keys whose value differs from what was read.
void WriteChanges(const Remembered& read, const Remembered& kept) {
  QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
  OpenDialogGroup(settings);
  if (kept.LastFolder != read.LastFolder) settings.setValue(kLastFolderKey, kept.LastFolder);
  if (kept.Places != read.Places) settings.setValue(kPlacesKey, kept.Places);
  if (kept.LookIn != read.LookIn) settings.setValue(kLookInKey, kept.LookIn);
}

QString AsEntry(const QString& folder) { return QUrl::fromLocalFile(folder).toString(); }

// The local folder an entry names, cleaned as Qt cleans it; empty for anything else.
QString FolderOf(const QString& entry) {
  const QUrl url(entry);
  return url.isLocalFile() && !url.toLocalFile().isEmpty() ? QDir::cleanPath(url.toLocalFile()) : QString();
}

QStringList Answering(const QStringList& entries, const QSet<QString>& answering) {
  QStringList kept;
  for (const QString& entry : entries) {
    const QString folder = FolderOf(entry);
    if (folder.isEmpty() || answering.contains(folder)) kept.append(entry);
  }
  return kept;
}

// The folders whose check is under way, on whichever thread.
struct ChecksUnderWay {
  std::mutex Lock;
  QSet<QString> Folders;
};
ChecksUnderWay& UnderWay() {
  static ChecksUnderWay checks;
  return checks;
}

// A folder's place among the checks under way, from the check's start until the pool has dropped
// its work: run to the end, or skipped when the wait was over before it began.
class CheckUnderWay {
 public:
  explicit CheckUnderWay(QString folder) : Folder(std::move(folder)) {}
  ~CheckUnderWay() {
    const std::scoped_lock lock(UnderWay().Lock);
    UnderWay().Folders.remove(Folder);
  }
  CheckUnderWay(const CheckUnderWay&) = delete;
  CheckUnderWay& operator=(const CheckUnderWay&) = delete;

  const QString Folder;
};

// Whether `folder` answers as a folder before `deadline` is stopped; false at once while an earlier
// check of it is still under way.
QCoro::Task<bool> AnswersInTime(QString folder, std::stop_token deadline) {
  {
    const std::scoped_lock lock(UnderWay().Lock);
    if (UnderWay().Folders.contains(folder)) co_return false;
    UnderWay().Folders.insert(folder);
  }
  auto check = [underWay = std::make_shared<const CheckUnderWay>(folder)] {
    return QFileInfo(underWay->Folder).isDir();
  };
  try {
    co_return co_await RunOnPoolUntilStopped(std::move(check), std::move(deadline));
  } catch (const OperationCanceled&) {
    co_return false;
  }
}

}  // namespace

QCoro::Task<QString> AnsweringStartFolderAsync() {
  auto read = [] { return ReadRemembered(); };
  const Remembered remembered = co_await RunOnPool(std::move(read));

  const QStringList starts = {FolderOf(remembered.LastFolder), QDir::cleanPath(QDir::currentPath()),
                              QDir::cleanPath(QDir::homePath())};
  QStringList folders;
  const auto add = [&folders](const QString& folder) {
    if (!folder.isEmpty() && !folders.contains(folder)) folders.append(folder);
  };
  for (const QString& folder : starts) add(folder);
  for (const QStringList* entries : {&remembered.Places, &remembered.LookIn})
    for (const QString& entry : *entries) add(FolderOf(entry));

  std::stop_source deadline;
  QTimer::singleShot(kRememberedPlacesWait, QCoreApplication::instance(), [deadline]() mutable {
    deadline.request_stop();
  });
  std::vector<QCoro::Task<bool>> checks;  // all under way at once: each task runs up to its first wait
  for (const QString& folder : folders) checks.push_back(AnswersInTime(folder, deadline.get_token()));
  QSet<QString> answering;
  for (std::size_t i = 0; i < checks.size(); ++i)
    if (co_await std::move(checks[i])) answering.insert(folders[static_cast<int>(i)]);

  QString start = QDir::rootPath();
  for (const QString& folder : starts)
    if (answering.contains(folder)) {
      start = folder;
      break;
    }
  // The dialog starts in the settings' last folder before it goes to the one it is given.
  const Remembered kept{AsEntry(start), Answering(remembered.Places, answering), Answering(remembered.LookIn, answering)};
  if (kept != remembered) {
    auto write = [remembered, kept] { WriteChanges(remembered, kept); };
    co_await RunOnPool(std::move(write));
  }
  co_return start;
}

QString TakeLastFolder(QFileDialog& closed) {
  const QString folder = closed.directory().absolutePath();
  closed.setDirectory(QString());  // clears Qt's memory too; lists no folder, asks none
  return folder;
}

void RememberLastFolder(const QString& folder) {
  QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
  OpenDialogGroup(settings);
  settings.setValue(kLastFolderKey, AsEntry(folder));
}

}  // namespace zentorra::app
