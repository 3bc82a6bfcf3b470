#pragma once
// The item model of a detail pane: the rules of the selected item on one side.

#include "app/Models/AclEntryDisplay.h"
#include "app/Views/ItemModels/CollectionListModel.h"
#include "app/Views/Text/BoundedText.h"

namespace zentorra::app {

class AclEntryListModel final : public CollectionListModel<AclEntryDisplay> {
 public:
  using CollectionListModel::CollectionListModel;

  // The rights as the row shows them, between square brackets ("[]" for none). Each text of a row is
  // cut like a label (BoundedText.h): a loaded snapshot may hold a rule text of any length.
  static QString RightsText(const AclEntryDisplay& row, qsizetype maxLength = kMaxLabelLength);
  // What the row shows, as one line (its accessible text).
  static QString RowText(const AclEntryDisplay& row);

 protected:
  QVariant RowData(const AclEntryDisplay& row, int role) const override;
};

}  // namespace zentorra::app
