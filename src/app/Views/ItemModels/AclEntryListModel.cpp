/*
 * Builds a rule row's one-line text: the identity, the bracketed rights, then the note if there is
 * one, each cut to label length. The same text serves the display and accessible roles; other
 * roles get nothing.
 */
#include "app/Views/ItemModels/AclEntryListModel.h"

#include "app/Views/Text/BoundedText.h"

namespace zentorra::app {

QString AclEntryListModel::RightsText(const AclEntryDisplay& row, qsizetype maxLength) {
  return u'[' + BoundedLabel(row.Rights.View(), maxLength) + u']';
}

QString AclEntryListModel::RowText(const AclEntryDisplay& row) {
  QString text = BoundedLabel(row.Identity.View()) + u' ' + RightsText(row);
  if (!row.Note.empty()) text += u' ' + BoundedLabel(row.Note);
  return text;
}

QVariant AclEntryListModel::RowData(const AclEntryDisplay& row, int role) const {
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return RowText(row);
    default:
      return {};
  }
}

}  // namespace zentorra::app
