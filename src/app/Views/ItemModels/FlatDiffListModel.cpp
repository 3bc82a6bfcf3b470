#include "app/Views/ItemModels/FlatDiffListModel.h"

#include "app/Views/QtText.h"

namespace zentorra::app {

QString FlatDiffListModel::RowText(const FlatDiffItemViewModel& row) {
  return ToQString(row.StatusIcon()) + u' ' + ToQString(row.FolderIcon()) + u' ' + ToQString(row.RelativePath()) +
         u' ' + ToQString(row.DiffDetail()) + u' ' + ToQString(row.PathTargetBadge()) + u' ' +
         ToQString(row.AbsolutePath());
}

QVariant FlatDiffListModel::RowData(const FlatDiffItemViewModel& row, int role) const {
  switch (role) {
    case Qt::DisplayRole:
      return ToQString(row.RelativePath());
    case Qt::AccessibleTextRole:
      return RowText(row);
    case Qt::ToolTipRole:  // the paths are elided in the row, never wrapped
      return ToQString(row.AbsolutePath());
    default:
      return {};
  }
}

}  // namespace zentorra::app
