#include "app/Views/ItemModels/AclEntryListModel.h"

#include "app/Views/QtText.h"

namespace zentorra::app {

QString AclEntryListModel::RightsText(const AclEntryDisplay& row) { return u'[' + ToQString(row.Rights) + u']'; }

QString AclEntryListModel::RowText(const AclEntryDisplay& row) {
  QString text = ToQString(row.Identity) + u' ' + RightsText(row);
  if (!row.Note.empty()) text += u' ' + ToQString(row.Note);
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
