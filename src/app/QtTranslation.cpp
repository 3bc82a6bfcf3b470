#include "app/QtTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>

#include "Helpers/Culture.h"

namespace zentorra::app {

std::unique_ptr<QTranslator> InstallQtTranslation(QCoreApplication& application, const QString& directory) {
  // The same decision as the string table's, so Qt's texts and the program's never differ.
  if (!Culture::IsJapaneseUi()) return nullptr;
  const QString name = QStringLiteral("qtbase_ja");
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(name, directory)) {
    qWarning("Qt's Japanese texts (%s.qm) were not found in %s; its dialogs show English texts",
             qUtf8Printable(name), qUtf8Printable(QDir::toNativeSeparators(directory)));
    return nullptr;
  }
  application.installTranslator(translator.get());
  return translator;
}

std::unique_ptr<QTranslator> InstallQtTranslation(QCoreApplication& application) {
  return InstallQtTranslation(application, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

}  // namespace zentorra::app
