#pragma once
// Waiting for a dialog from a coroutine, and deleting it afterwards, safely while Qt runs a nested
// event loop for one of its boxes.
//
// Qt's file dialog asks some of its questions with exec() (deleting a file from its list, say): the
// box lives on the stack of a call into the dialog and runs its own event loop. Whatever closes the
// dialog meanwhile (a screen reader's activation of Cancel reaches it past the box's modality) runs
// inside that loop, and so does a deleteLater() posted from there: deleting the dialog then frees the
// box on the stack under it.

#include <coroutine>

#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

namespace zentorra::app {

// Resumes once `dialog` has finished (with its result) or has been destroyed first (with
// QDialog::Rejected), so the waiting coroutine never outlives the dialog unresumed.
class DialogEnd {
 public:
  explicit DialogEnd(QDialog& dialog) : dialog_(&dialog) {}

  bool await_ready() const noexcept { return !dialog_; }
  void await_suspend(std::coroutine_handle<> waiting);
  int await_resume() const noexcept { return result_; }

 private:
  void Resume(int result);

  QPointer<QDialog> dialog_;
  std::coroutine_handle<> waiting_;
  QMetaObject::Connection finished_;
  QMetaObject::Connection destroyed_;
  int result_ = QDialog::Rejected;
};

// Resumes once `object` has been destroyed (at once when it is gone already).
class ObjectGone {
 public:
  explicit ObjectGone(QObject* object) : object_(object) {}

  bool await_ready() const noexcept { return !object_; }
  void await_suspend(std::coroutine_handle<> waiting);
  void await_resume() const noexcept {}

 private:
  QPointer<QObject> object_;
  QMetaObject::Connection destroyed_;
};

// Closes the boxes and menus `dialog` still shows, waits until each of them is gone (a box that
// Qt runs with exec() is destroyed only once its loop has returned), then deletes the dialog from
// the event loop that remains.
QCoro::Task<> DeleteAfterNestedBoxes(QPointer<QDialog> dialog);

}  // namespace zentorra::app
