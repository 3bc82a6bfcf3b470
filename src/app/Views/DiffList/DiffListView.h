#pragma once
// The flat difference list: a list view over a FlatDiffListModel whose rows DiffRowDelegate paints,
// buttons included. A row's two commands (Copy Path, Open Folder) are reached four ways, all through
// RunCommand: a click on a painted button, a key on the current row (Ctrl+C, Enter or Return), the
// row's context menu (the context-menu key, Shift+F10, a right click), and the row's accessible
// actions (DiffListAccessibility.h). Qt's own navigation and selection are kept.
//
// A list can hold a million rows, so nothing here is per row: the buttons are painted, the menu is
// one for the list, and accessible rows are made only when a screen reader asks for them.

#include <QListView>
#include <QPersistentModelIndex>

#include "app/Views/DiffList/RowCommands.h"

class QMenu;

namespace zentorra::app {

class DiffRowDelegate;
class FailureBoundary;
class FlatDiffListModel;

class DiffListView final : public QListView, public RowCommandRunner {
  Q_OBJECT
 public:
  // Makes its model and delegate and reads the command texts of the current UI culture. The
  // boundary must outlive the list.
  explicit DiffListView(FailureBoundary& boundary, QWidget* parent = nullptr);

  FlatDiffListModel& Rows() const noexcept { return *rows_; }

  const QString& CommandText(RowCommand command) const noexcept override;
  void RunCommand(const QModelIndex& index, RowCommand command) override;

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  enum class KeyAction { None, CopyPath, OpenFolder, Menu };
  static KeyAction ActionOf(const QKeyEvent& event);
  // Opens the commands' menu for the row at `index` at `globalPosition`, without waiting for it.
  void OpenRowMenu(const QModelIndex& index, const QPoint& globalPosition);
  void OpenMenuAtCurrentRow();
  // Shows the button under `point` (the viewport's) as under the pointer.
  void HoverAt(const QPoint& point);

  FailureBoundary& boundary_;
  QString copyText_;
  QString openText_;
  FlatDiffListModel* rows_;   // a child of the list
  DiffRowDelegate* delegate_;  // a child of the list, which paints the texts above
  QMenu* menu_;                // a child of the list
  QPersistentModelIndex menuRow_;  // the row the open menu was opened for
};

}  // namespace zentorra::app
