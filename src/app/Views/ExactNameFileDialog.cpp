#include "app/Views/ExactNameFileDialog.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

namespace zentorra::app {

QStringList ExactNameFileDialog::Chosen() const {
  return exactPath_.isEmpty() ? selectedFiles() : QStringList{exactPath_};
}

void ExactNameFileDialog::accept() {
  exactPath_.clear();
  auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!edit || !edit->text().contains(u'"') || fileMode() == ExistingFiles) {
    QFileDialog::accept();
    return;
  }
  const QString path = TypedPath(edit->text());
  const QFileInfo item(path);
  if (fileMode() != Directory && item.isDir()) {  // a folder named: the dialog goes into it
    setDirectory(path);
    edit->clear();
    return;
  }
  if (!Confirmed(item)) return;
  exactPath_ = path;
  QDialog::accept();
}

// The typed text as one path, with the dialog's default suffix on the terms it gives any typed name.
QString ExactNameFileDialog::TypedPath(const QString& typed) const {
  QString path = directory().filePath(typed);
  const QFileInfo item(path);
  if (!defaultSuffix().isEmpty() && !item.isDir() && !item.fileName().contains(u'.')) path += u'.' + defaultSuffix();
  return path;
}

// The question or the refusal that the dialog gives a name without a quote, in its own words (Qt's
// translations): replacing a file on save; an item that is not there on open.
bool ExactNameFileDialog::Confirmed(const QFileInfo& item) {
  if (fileMode() == AnyFile) {
    if (acceptMode() != AcceptSave || !item.exists() || testOption(DontConfirmOverwrite)) return true;
    const QString question = tr("%1 already exists.\nDo you want to replace it?").arg(item.fileName());
    return QMessageBox::warning(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
  }
  const bool folder = fileMode() == Directory;
  if (folder ? item.isDir() : item.exists()) return true;
  const QString refusal =
      folder ? tr("%1\nDirectory not found.\nPlease verify the correct directory name was given.")
             : tr("%1\nFile not found.\nPlease verify the correct file name was given.");
  QMessageBox::warning(this, windowTitle(), refusal.arg(item.fileName()));
  return false;
}

}  // namespace zentorra::app
