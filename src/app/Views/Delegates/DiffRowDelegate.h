#pragma once
// Paints one row of the flat difference list: the status symbol, the item kind and relative path,
// the difference badge, the side badge and the absolute path, and the "Copy Path" and "Open Folder"
// buttons. The buttons are painted, not widgets (a list can hold a million rows): the delegate
// hit-tests them, shows the hand cursor over them and runs the row's commands on a click, whether
// or not the row is selected.
//
// Every row has the same height: the two paths are elided in the middle (which keeps the file
// name in sight) instead of wrapped, since wrapping would make the list measure every row.

#include <memory>

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace zentorra::app {

class FailureBoundary;
class FlatDiffListModel;

class DiffRowDelegate final : public QStyledItemDelegate {
  Q_OBJECT
 public:
  enum class Button { None, CopyPath, OpenFolder };

  // Installs itself on the view's viewport for the pointer; the view, the model and the boundary
  // must outlive it. The button texts are read from the string table here.
  DiffRowDelegate(QAbstractItemView& view, const FlatDiffListModel& model, FailureBoundary& boundary);
  ~DiffRowDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Which button of a row drawn in `rowRect` is under `point`.
  Button ButtonAt(const QRect& rowRect, const QPoint& point) const;
  // Where a button of a row drawn in `rowRect` is.
  QRect ButtonRect(const QRect& rowRect, Button button) const;

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct RowMetrics;
  const RowMetrics& MetricsFor(const QFont& base) const;
  void SetHover(const QModelIndex& index, Button button);
  void Run(const QModelIndex& index, Button button);
  void PaintButton(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index, Button button,
                   const QString& text) const;

  QPointer<QAbstractItemView> view_;
  const FlatDiffListModel& model_;
  FailureBoundary& boundary_;
  QString copyText_;
  QString openText_;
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
