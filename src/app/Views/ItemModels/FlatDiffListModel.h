#pragma once
// The item model of the flat difference list. A list of a million rows is shown as it is: the
// rows are complete when the view model hands the collection over (they are built on a pool
// thread before), and the list follows only the collection, not each row's properties.

#include "app/ViewModels/FlatDiffItemViewModel.h"
#include "app/Views/ItemModels/CollectionListModel.h"

namespace zentorra::app {

class FlatDiffListModel final : public CollectionListModel<FlatDiffItemViewModel> {
 public:
  using CollectionListModel::CollectionListModel;

  // A row for a screen reader: its name (the relative path and the difference) and its
  // description (the side and the absolute path).
  static QString RowText(const FlatDiffItemViewModel& row);
  static QString RowDescription(const FlatDiffItemViewModel& row);

 protected:
  QVariant RowData(const FlatDiffItemViewModel& row, int role) const override;
};

}  // namespace zentorra::app
