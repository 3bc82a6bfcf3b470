#include "app/Views/ItemModels/FlatDiffListModel.h"

#include "app/Views/Text/BoundedText.h"

namespace zentorra::app {

// Each text cut like a label: a loaded snapshot may hold paths of any length. The status symbol
// is left out: the difference says the same in words.
QString FlatDiffListModel::RowText(const FlatDiffItemViewModel& row) {
  return BoundedLabel(row.RelativePath()) + QStringLiteral(", ") + BoundedLabel(row.DiffDetail());
}

QString FlatDiffListModel::RowDescription(const FlatDiffItemViewModel& row) {
  return BoundedLabel(row.PathTargetBadge()) + QStringLiteral(": ") + BoundedLabel(row.AbsolutePath());
}

QVariant FlatDiffListModel::RowData(const FlatDiffItemViewModel& row, int role) const {
  switch (role) {
    case Qt::DisplayRole:
      return BoundedLabel(row.RelativePath());
    case Qt::AccessibleTextRole:
      return RowText(row);
    case Qt::AccessibleDescriptionRole:
      return RowDescription(row);
    case Qt::ToolTipRole:  // the paths are elided in the row, never wrapped; Qt lays a tooltip out whole
      return BoundedLabel(row.AbsolutePath());
    default:
      return {};
  }
}

}  // namespace zentorra::app
