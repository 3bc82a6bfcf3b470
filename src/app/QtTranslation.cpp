#include "app/QtTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>

#include "Helpers/Culture.h"

namespace zentorra::app {
namespace {

// Qt's Japanese catalogue has no texts for the kind of an item that the file dialogs show in their
// type column ("Folder"); these four complete it.
class FileKindsInJapanese final : public QTranslator {
 public:
  using QTranslator::QTranslator;

  bool isEmpty() const override { return false; }

  QString translate(const char* context, const char* sourceText, const char*, int) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    static const struct {
      const char* English;
      const char* Japanese;
    } kinds[] = {{"Folder", "フォルダ"}, {"Drive", "ドライブ"}, {"Shortcut", "ショートカット"}, {"Unknown", "不明"}};
    for (const auto& kind : kinds) {
      if (qstrcmp(sourceText, kind.English) == 0) return QString::fromUtf8(kind.Japanese);
    }
    return {};
  }
};

}  // namespace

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
  // A child of the catalogue, so both go together.
  application.installTranslator(new FileKindsInJapanese(translator.get()));
  return translator;
}

std::unique_ptr<QTranslator> InstallQtTranslation(QCoreApplication& application) {
  return InstallQtTranslation(application, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

}  // namespace zentorra::app
