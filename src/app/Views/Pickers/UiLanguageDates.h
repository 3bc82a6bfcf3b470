#pragma once
// The file dialog's listing with its dates in the UI language: Qt writes them in the system locale's
// short form, which under a C or English system locale stayed English ("17 Dec 2026 18:44:53") in
// an otherwise Japanese picker.

#include <QIdentityProxyModel>
#include <QLocale>

namespace zentorra::app {

class UiLanguageDates final : public QIdentityProxyModel {
 public:
  explicit UiLanguageDates(QObject* parent);

  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QLocale locale_;  // of the UI language when the dialog opened
};

}  // namespace zentorra::app
