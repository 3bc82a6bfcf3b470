#include "app/Views/Pickers/ExactNameFileDialog.h"

#include <algorithm>

#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QSplitter>
#include <QTreeView>

namespace zentorra::app {

ExactNameFileDialog::ExactNameFileDialog(QWidget* parent, const QString& caption) : QFileDialog(parent, caption) {
  if (auto* listing = findChild<QFileSystemModel*>())
    connect(listing, &QFileSystemModel::directoryLoaded, this, [this] { FitColumns(); });
}

// The size, type and date columns as wide as their texts; the name column as wide as its names,
// within the room the others leave (never narrower than Qt made it); the places beside them as
// wide as their names too ("Computer" was cut).
void ExactNameFileDialog::FitColumns() {
  auto* places = findChild<QListView*>(QStringLiteral("sidebar"));
  auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter"));
  if (places && splitter && splitter->count() == 2) {
    QList<int> sizes = splitter->sizes();
    const int wanted = places->sizeHintForColumn(0) + 2 * places->frameWidth() + 4;
    if (sizes[0] < wanted && sizes[1] > 2 * wanted) {
      sizes[1] -= wanted - sizes[0];
      sizes[0] = wanted;
      splitter->setSizes(sizes);
    }
  }
  auto* view = findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!view) return;
  QHeaderView& header = *view->header();
  int others = 0;
  for (int column = 1; column < header.count(); ++column) {
    view->resizeColumnToContents(column);
    others += header.sectionSize(column);
  }
  const int room = view->viewport()->width() - others;
  const int before = header.sectionSize(0);
  view->resizeColumnToContents(0);
  header.resizeSection(0, std::max(before, std::min(header.sectionSize(0), room)));
}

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
