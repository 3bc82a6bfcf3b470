#pragma once
// Paints one row of the source or destination tree: the status symbol in its colour, the name, and
// the size information; name and information turn bold while the row is selected.

#include <QStyledItemDelegate>

namespace zentorra::app {

class TreeRowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Every row has the same height, so the tree can use uniform row heights.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace zentorra::app
