#include "app/Views/Pickers/ExactNameFileDialog.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>

#include "Resources/AppStrings.h"
#include "app/Foundation/Detached.h"
#include "app/Foundation/PoolTask.h"
#include "app/Views/Pickers/DialogLifetime.h"
#include "app/Views/Pickers/RememberedPlaces.h"
#include "app/Views/Pickers/TypedName.h"
#include "app/Views/Pickers/UiLanguageDates.h"
#include "app/Views/Text/QtText.h"

namespace zentorra::app {

ExactNameFileDialog::ExactNameFileDialog(QWidget* parent, const QString& caption, const QString& folder)
    : QFileDialog(parent, caption, folder) {
  if (auto* listing = findChild<QFileSystemModel*>())
    connect(listing, &QFileSystemModel::directoryLoaded, this, [this] { FitColumns(); });
  setProxyModel(new UiLanguageDates(this));
  nameEdit_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!nameEdit_) return;  // a platform's own dialog
  // Qt's slots on the name field (selecting the typed name in the listing, enabling the accept
  // button) look the name up on this thread; the field's key presses are measured here instead.
  disconnect(nameEdit_, SIGNAL(textChanged(QString)), this, nullptr);
  connect(nameEdit_, &QLineEdit::textChanged, this, [this] { OnNameEdited(); });
  nameProblem_ = new QLabel(this);
  nameProblem_->setObjectName(QStringLiteral("nameProblem"));
  nameProblem_->setWordWrap(true);
  nameProblem_->hide();
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(nameProblem_, grid->rowCount(), 0, 1, -1);
}

ExactNameFileDialog::~ExactNameFileDialog() {
  // Qt's destructor, which runs next, writes the process's last folder (now none) into the
  // settings; the folder goes there once it has.
  const QString last = TakeLastFolder(*this);
  connect(this, &QObject::destroyed, [last] { RememberLastFolder(last); });
}

// The size, type and date columns as wide as their texts; the name column fills the room they
// leave, never narrower than its names or than Qt made it, whichever is narrower (in a dialog too
// narrow for all, the view scrolls); the places beside them as wide as their names too ("Computer"
// was cut).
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
  const int before = header.sectionSize(0);  // Qt's, or the one its settings kept from a wider language
  view->resizeColumnToContents(0);
  const int names = header.sectionSize(0);
  header.resizeSection(0, std::max(room, std::min(before, names)));
}

void ExactNameFileDialog::SuggestName(const QString& name) {
  if (nameEdit_) nameEdit_->setText(name);
  else selectFile(name);
}

QStringList ExactNameFileDialog::Chosen() const {
  return chosenPath_.isEmpty() ? selectedFiles() : QStringList{chosenPath_};
}

// The typed path, or the dialog's folder when a folder is picked and nothing is typed; empty when
// there is nothing to accept.
QString ExactNameFileDialog::TypedPathOrEmpty() const {
  const QString name = UnquotedName(nameEdit_->text());
  const QString folder = directory().absolutePath();
  if (name.isEmpty()) return fileMode() == Directory ? folder : QString();
  return TypedPath(folder, name);
}

// Says why a name too long for a Linux file system cannot be taken, beside the accept button that
// is off for it; returns whether it is.
bool ExactNameFileDialog::ShowNameProblem(const QString& path) {
  const bool tooLong = !path.isEmpty() && NameTooLong(WithDefaultSuffix(path, defaultSuffix()));
  if (tooLong) nameProblem_->setText(ToQString(AppStrings::DialogNameTooLong()));
  nameProblem_->setVisible(tooLong);
  return tooLong;
}

void ExactNameFileDialog::OnNameEdited() {
  const QString path = TypedPathOrEmpty();
  const bool problem = ShowNameProblem(path);
  auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  QPushButton* button =
      buttons ? buttons->button(acceptMode() == AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save) : nullptr;
  if (button) button->setEnabled(!path.isEmpty() && !problem);
}

void ExactNameFileDialog::accept() {
  if (!nameEdit_ || fileMode() == ExistingFiles) {
    QFileDialog::accept();
    return;
  }
  const QString path = TypedPathOrEmpty();
  if (path.isEmpty() || ShowNameProblem(path)) return;
  StartDetached(AcceptTypedAsync(path, ++acceptTicket_));
}

void ExactNameFileDialog::done(int result) {
  ++acceptTicket_;  // a look-up or a question still under way no longer chooses
  QFileDialog::done(result);
}

bool ExactNameFileDialog::StillWaitingFor(int ticket) const { return ticket == acceptTicket_ && isVisible(); }

// Looks the typed item up on the pool while the dialog keeps answering: a named folder is entered,
// anything else is confirmed as Qt's dialog confirms it, then chosen. A later accept, or the
// dialog's closing, leaves this one without effect.
QCoro::Task<> ExactNameFileDialog::AcceptTypedAsync(QString path, int ticket) {
  const QPointer<ExactNameFileDialog> self(this);
  auto lookUp = [path, suffix = defaultSuffix()] { return LookUpTypedItem(path, suffix); };
  const TypedItem item = co_await RunOnPool(std::move(lookUp));
  if (!self || !StillWaitingFor(ticket)) co_return;
  if (fileMode() != Directory && item.IsDir) {
    setDirectory(item.Path);
    nameEdit_->clear();
    co_return;
  }
  const bool confirmed = co_await ConfirmedAsync(item);
  if (!self || !confirmed || !StillWaitingFor(ticket)) co_return;
  chosenPath_ = item.Path;
  QDialog::accept();
}

// The question or the refusal that Qt's dialog gives, in its own words (Qt's translations):
// replacing a file on save; an item that is not there on open.
QCoro::Task<bool> ExactNameFileDialog::ConfirmedAsync(TypedItem item) {
  const QString name = item.Path.mid(item.Path.lastIndexOf(u'/') + 1);
  if (fileMode() == AnyFile) {
    if (acceptMode() != AcceptSave || !item.Exists || testOption(DontConfirmOverwrite)) co_return true;
    co_return co_await AnsweredYesAsync(tr("%1 already exists.\nDo you want to replace it?").arg(name),
                                        QMessageBox::Yes | QMessageBox::No);
  }
  const bool folder = fileMode() == Directory;
  if (folder ? item.IsDir : item.Exists) co_return true;
  const QString refusal =
      folder ? tr("%1\nDirectory not found.\nPlease verify the correct directory name was given.")
             : tr("%1\nFile not found.\nPlease verify the correct file name was given.");
  co_await AnsweredYesAsync(refusal.arg(name), QMessageBox::Ok);
  co_return false;
}

// A warning box over the dialog, awaited: it runs no event loop of its own, so closing the dialog
// meanwhile closes the box and ends the wait with "no". Touches nothing of the dialog after the wait.
QCoro::Task<bool> ExactNameFileDialog::AnsweredYesAsync(QString text, QMessageBox::StandardButtons buttons) {
  const QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, buttons, this);
  box->setDefaultButton(buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
  DialogEnd answered(*box);
  co_await answered;
  co_return box && box->standardButton(box->clickedButton()) == QMessageBox::Yes;
}

}  // namespace zentorra::app
