#include "app/Views/Pickers/DialogLifetime.h"

#include <utility>

#include <QList>
#include <QMenu>

namespace zentorra::app {

void DialogEnd::await_suspend(std::coroutine_handle<> waiting) {
  waiting_ = waiting;
  finished_ = QObject::connect(dialog_, &QDialog::finished, [this](int result) { Resume(result); });
  destroyed_ = QObject::connect(dialog_, &QObject::destroyed, [this] { Resume(QDialog::Rejected); });
}

void DialogEnd::Resume(int result) {
  QObject::disconnect(finished_);
  QObject::disconnect(destroyed_);
  result_ = result;
  if (const std::coroutine_handle<> waiting = std::exchange(waiting_, {})) waiting.resume();
}

void ObjectGone::await_suspend(std::coroutine_handle<> waiting) {
  destroyed_ = QObject::connect(object_, &QObject::destroyed, [this, waiting] {
    QObject::disconnect(destroyed_);
    waiting.resume();
  });
}

QCoro::Task<> DeleteAfterNestedBoxes(QPointer<QDialog> dialog) {
  if (!dialog) co_return;
  QList<QPointer<QWidget>> nested;
  for (QDialog* box : dialog->findChildren<QDialog*>())
    if (box->isVisible()) nested.append(box);
  for (QMenu* menu : dialog->findChildren<QMenu*>())
    if (menu->isVisible()) nested.append(menu);
  // Closing ends a box's loop once control returns to it; the box is destroyed after that, when the
  // call that made it returns (or, for a box deleted on close, later still).
  for (const QPointer<QWidget>& widget : nested) {
    if (auto* box = qobject_cast<QDialog*>(widget.data())) box->reject();
    else if (widget) widget->close();
  }
  for (const QPointer<QWidget>& widget : nested) {
    ObjectGone gone(widget.data());
    co_await gone;
  }
  if (dialog) dialog->deleteLater();
}

}  // namespace zentorra::app
