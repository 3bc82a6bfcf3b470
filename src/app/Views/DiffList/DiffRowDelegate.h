#pragma once
// Paints one row of the flat difference list: the status symbol, the item kind and relative path,
// the difference badge, the side badge and the absolute path, and the "Copy Path" and "Open Folder"
// buttons, and a focus frame around the current row while the list has the focus. The buttons are
// painted, not widgets (a list can hold a million rows): the delegate hit-tests them, shows them
// under the pointer and pressed, with the hand cursor, and has the list run the row's command on a
// click, whether or not the row is selected.
//
// Every row has the same height: the two paths are elided in the middle (which keeps the file
// name in sight) instead of wrapped, since wrapping would make the list measure every row.

#include <memory>

#include <QPersistentModelIndex>
#include <QStyle>
#include <QStyledItemDelegate>

#include "app/Views/DiffList/RowCommands.h"

namespace zentorra::app {

class DiffRowDelegate final : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using Button = RowCommand;  // each button runs the command of its name

  // A child of `view`, which tells it where the pointer is; the button texts and the commands a
  // click runs are those of `commands` (the list itself).
  DiffRowDelegate(QAbstractItemView& view, RowCommandRunner& commands);
  ~DiffRowDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Which button of a row drawn in `rowRect` is under `point`.
  Button ButtonAt(const QRect& rowRect, const QPoint& point) const;
  // Where a button of a row drawn in `rowRect` is.
  QRect ButtonRect(const QRect& rowRect, Button button) const;

  // The pointer is over `button` of the row at `index` (None: over no button).
  void SetHover(const QModelIndex& index, Button button);
  // The left button is up again, wherever it was let go: a button pressed before looks raised
  // again, and a later release on it is no click. (The list hands a release to the delegate
  // only when it lands on a row.)
  void EndPress();
  // How a button of the row at `index` is drawn now: under the pointer, pressed, or neither.
  QStyle::State ButtonState(const QModelIndex& index, Button button) const;

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  struct RowMetrics;
  const RowMetrics& MetricsFor(const QFont& base) const;
  void PaintButton(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index, Button button,
                   const QString& text) const;

  QAbstractItemView& view_;
  RowCommandRunner& commands_;
  mutable QFont metricsFont_;
  mutable std::unique_ptr<RowMetrics> metrics_;
  mutable QFont buttonWidthsFont_;
  mutable int openWidth_ = 0;
  mutable int copyWidth_ = 0;
  QPersistentModelIndex hoverIndex_;
  Button hoverButton_ = Button::None;
  QPersistentModelIndex pressedIndex_;
  Button pressedButton_ = Button::None;
};

}  // namespace zentorra::app
