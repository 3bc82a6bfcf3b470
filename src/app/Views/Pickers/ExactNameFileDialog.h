#pragma once
// Qt's file dialog, taking a typed name that holds a double quote as exactly the one name typed.
//
// Qt's own dialog reads such a name as a list of quoted names ("a" "b") and keeps only the parts
// between quotes: `my "best" snap.json.gz` became best.json.gz in the dialog's folder, and the
// overwrite question was asked about that file. A Linux name may hold a double quote, and each
// picker of the window picks one item, so the typed text is taken whole: an absolute path as it
// stands, else in the dialog's folder. Several existing files (ExistingFiles), which the list form
// is for, and a platform's own dialog, which has no line edit here, keep Qt's behaviour.
//
// Qt sizes the columns of its detail view for short English samples ("10/29/81 02:02PM", "mp3Folder"):
// dates in the long form and Japanese type names came out cut, beside empty room. Each listing the
// dialog loads fits the columns to what it shows, as far as the view has room.
//
// The class has no Q_OBJECT on purpose: with one, Qt would never use a platform's own dialog for it.

#include <QFileDialog>

class QFileInfo;

namespace zentorra::app {

class ExactNameFileDialog final : public QFileDialog {
 public:
  ExactNameFileDialog(QWidget* parent, const QString& caption);

  // The paths the user chose, once the dialog is accepted.
  QStringList Chosen() const;

  void accept() override;

 private:
  void FitColumns();
  QString TypedPath(const QString& typed) const;
  bool Confirmed(const QFileInfo& item);

  QString exactPath_;  // the typed name that held a quote, resolved; empty otherwise
};

}  // namespace zentorra::app
