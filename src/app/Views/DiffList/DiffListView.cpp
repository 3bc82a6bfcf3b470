#include "app/Views/DiffList/DiffListView.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "Resources/AppStrings.h"
#include "app/Foundation/FailureBoundary.h"
#include "app/Views/DiffList/DiffListAccessibility.h"
#include "app/Views/DiffList/DiffRowDelegate.h"
#include "app/Views/ItemModels/FlatDiffListModel.h"
#include "app/Views/Text/QtText.h"

namespace zentorra::app {

DiffListView::DiffListView(FailureBoundary& boundary, QWidget* parent)
    : QListView(parent),
      boundary_(boundary),
      copyText_(ToQString(AppStrings::UiCopyPath())),
      openText_(ToQString(AppStrings::UiOpenExplorer())),
      rows_(new FlatDiffListModel(this)),
      delegate_(new DiffRowDelegate(*this, *this)),
      menu_(new QMenu(this)) {
  InstallDiffListAccessibility();
  setModel(rows_);
  setItemDelegate(delegate_);
  setMouseTracking(true);  // the painted buttons follow the pointer
  // A new list of rows: no row is under the pointer until it moves again.
  connect(rows_, &QAbstractItemModel::modelReset, this, [this] { delegate_->SetHover({}, RowCommand::None); });
  for (const RowCommand command : kRowCommands) {
    menu_->addAction(CommandText(command), this, [this, command] { RunCommand(menuRow_, command); });
  }
}

const QString& DiffListView::CommandText(RowCommand command) const noexcept {
  return command == RowCommand::CopyPath ? copyText_ : openText_;
}

void DiffListView::RunCommand(const QModelIndex& index, RowCommand command) {
  if (index.model() != rows_) return;
  const FlatDiffItemViewModelPtr row = rows_->SharedRowAt(index);
  if (!row) return;
  boundary_.Run([&] {
    Command& run = command == RowCommand::CopyPath ? row->CopyPathCommand() : row->OpenExplorerCommand();
    if (run.CanExecute()) run.Execute();
  });
}

void DiffListView::OpenRowMenu(const QModelIndex& index, const QPoint& globalPosition) {
  if (!rows_->RowAt(index)) return;
  menuRow_ = index;
  // popup, not exec: no nested event loop runs inside a key or mouse handler.
  menu_->popup(globalPosition);
}

void DiffListView::OpenMenuAtCurrentRow() {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return;
  scrollTo(current);
  // Under the row's buttons, whose commands the menu holds.
  const QRect copy = delegate_->ButtonRect(visualRect(current), RowCommand::CopyPath);
  OpenRowMenu(current, viewport()->mapToGlobal(copy.bottomLeft()));
}

DiffListView::KeyAction DiffListView::ActionOf(const QKeyEvent& event) {
  // QAbstractItemView answers the copy keys itself, with the display text (the relative path).
  if (event.matches(QKeySequence::Copy)) return KeyAction::CopyPath;
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  const int key = event.key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) return KeyAction::OpenFolder;
  if ((key == Qt::Key_Menu && modifiers == Qt::NoModifier) || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier))
    return KeyAction::Menu;
  return KeyAction::None;
}

bool DiffListView::event(QEvent* event) {
  // A shortcut of the window with the same keys must not take them from the current row.
  if (event->type() == QEvent::ShortcutOverride && ActionOf(*static_cast<QKeyEvent*>(event)) != KeyAction::None) {
    event->accept();
    return true;
  }
  return QListView::event(event);
}

void DiffListView::keyPressEvent(QKeyEvent* event) {
  switch (ActionOf(*event)) {
    case KeyAction::CopyPath:
      RunCommand(currentIndex(), RowCommand::CopyPath);
      break;
    case KeyAction::OpenFolder:
      RunCommand(currentIndex(), RowCommand::OpenFolder);
      break;
    case KeyAction::Menu:
      OpenMenuAtCurrentRow();
      break;
    case KeyAction::None:
      QListView::keyPressEvent(event);
      return;
  }
  event->accept();
}

void DiffListView::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Mouse) {
    OpenRowMenu(indexAt(event->pos()), event->globalPos());  // the position is the viewport's
  } else {
    OpenMenuAtCurrentRow();
  }
  event->accept();
}

// The painted buttons follow the pointer here, in the view's own handlers, and not through a
// filter on the viewport: the viewport is destroyed with the view's base part and its last events
// would reach a filter while the view is no longer a list view.
void DiffListView::mouseMoveEvent(QMouseEvent* event) {
  HoverAt(event->position().toPoint());
  QListView::mouseMoveEvent(event);
}

void DiffListView::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) delegate_->EndPress();
}

void DiffListView::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  // The rows moved under a pointer that stood still (the wheel, the keys, the scroll bar).
  const QPoint pointer = viewport()->mapFromGlobal(QCursor::pos());
  if (viewport()->underMouse()) HoverAt(pointer);
  else delegate_->SetHover({}, RowCommand::None);
}

bool DiffListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Leave) delegate_->SetHover({}, RowCommand::None);
  return QListView::viewportEvent(event);
}

void DiffListView::HoverAt(const QPoint& point) {
  const QModelIndex index = indexAt(point);
  delegate_->SetHover(index, index.isValid() ? delegate_->ButtonAt(visualRect(index), point) : RowCommand::None);
}

}  // namespace zentorra::app
