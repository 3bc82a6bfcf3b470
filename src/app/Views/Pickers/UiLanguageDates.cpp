#include "app/Views/Pickers/UiLanguageDates.h"

#include <QDateTime>
#include <QFileSystemModel>

#include "Helpers/Culture.h"

namespace zentorra::app {
namespace {

constexpr int kModifiedColumn = 3;  // name, size, type, date modified

}  // namespace

UiLanguageDates::UiLanguageDates(QObject* parent)
    : QIdentityProxyModel(parent), locale_(QString::fromStdString(Culture::UiCultureName())) {}

QVariant UiLanguageDates::data(const QModelIndex& index, int role) const {
  if (index.column() == kModifiedColumn && role == Qt::DisplayRole) {
    // The time the listing already holds for the item: no file-system access.
    if (const auto* listing = qobject_cast<const QFileSystemModel*>(sourceModel())) {
      const QDateTime modified = listing->lastModified(mapToSource(index));
      return modified.isValid() ? locale_.toString(modified, QLocale::ShortFormat) : QString();
    }
  }
  return QIdentityProxyModel::data(index, role);
}

}  // namespace zentorra::app
