/*
 * Keeps the process-wide main-window pointer that SetMainTopLevel sets and MainTopLevel returns,
 * and turns a picked item into path text.
 */
#include "app/ViewModels/TopLevelServices.h"

#include <QString>
#include <QUrl>

namespace zentorra::app {
namespace {
TopLevelServices* mainTopLevel = nullptr;  // UI thread only
}

TopLevelServices* MainTopLevel() noexcept { return mainTopLevel; }
void SetMainTopLevel(TopLevelServices* topLevel) noexcept { mainTopLevel = topLevel; }

std::string GetSafePath(const std::optional<StorageItem>& item) {
  if (!item) return {};
  if (item->LocalPath) return *item->LocalPath;
  const QUrl url(QString::fromStdString(item->Uri));
  // A file URL gives its local path; any other URI comes back as its text.
  if (url.isLocalFile()) return url.toLocalFile().toStdString();
  return item->Uri;
}

}  // namespace zentorra::app
