#pragma once
// Qt's file dialog, taking the typed name as exactly the one name typed, and never asking the file
// system on the UI thread about it.
//
// Qt's own dialog reads a name that holds a double quote as a list of quoted names ("a" "b") and
// keeps only the parts between quotes: `my "best" snap.json.gz` became best.json.gz in the dialog's
// folder. A Linux name may hold a double quote, and each picker of the window picks one item, so
// the typed text is taken whole (TypedName.h): an absolute path as it stands, else in the dialog's
// folder. Several existing files (ExistingFiles), which the list form is for, keep Qt's behaviour.
//
// Qt checks the typed name on the UI thread at every key (to select it in the listing and to enable
// the accept button) and again on accept: on a mount that never answers, the whole window froze.
// Here those checks are off: a key only measures the name, accepting looks the name up on the pool
// and asks its questions (replace? not found) in boxes that run no event loop of their own.
//
// Qt sizes the columns of its detail view for short English samples ("10/29/81 02:02PM", "mp3Folder"):
// dates in the long form and Japanese type names came out cut, beside empty room. Each listing the
// dialog loads fits the columns to what it shows, as far as the view has room. Its dates are in the
// UI language (UiLanguageDates.h).
//
// It is built in a folder that has just answered, and the folders Qt restores as it is built have
// been asked off the UI thread first (RememberedPlaces.h).
//
// The class has no Q_OBJECT on purpose: with one, Qt would never use a platform's own dialog for it.

#include <QFileDialog>
#include <QMessageBox>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;

namespace zentorra::app {

struct TypedItem;

class ExactNameFileDialog final : public QFileDialog {
 public:
  // Starts in `folder`, which must have answered just before (RememberedPlaces.h).
  ExactNameFileDialog(QWidget* parent, const QString& caption, const QString& folder);
  // Leaves the folder it was in to the settings alone (RememberedPlaces.h).
  ~ExactNameFileDialog() override;

  // Writes `name` into the name field, without the look-up that QFileDialog::selectFile makes.
  void SuggestName(const QString& name);

  // The paths the user chose, once the dialog is accepted.
  QStringList Chosen() const;

  void accept() override;
  void done(int result) override;

 private:
  void FitColumns();
  void OnNameEdited();
  QString TypedPathOrEmpty() const;
  bool ShowNameProblem(const QString& path);
  bool StillWaitingFor(int ticket) const;
  QCoro::Task<> AcceptTypedAsync(QString path, int ticket);
  QCoro::Task<bool> ConfirmedAsync(TypedItem item);
  QCoro::Task<bool> AnsweredYesAsync(QString text, QMessageBox::StandardButtons buttons);

  QLineEdit* nameEdit_ = nullptr;
  QLabel* nameProblem_ = nullptr;  // why the accept button is off; hidden while nothing is wrong
  QString chosenPath_;             // the item accepted through the typed name
  int acceptTicket_ = 0;           // the accept whose look-up may still end in a choice
};

}  // namespace zentorra::app
